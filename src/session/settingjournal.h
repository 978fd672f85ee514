#pragma once
// What a change to a gateway did, setting by setting: every setting planned,
// with its command as it goes on the wire, and how far it got. The gateway
// client records into it as it works; a face prints it however the work
// ends (done, failed, link lost, interrupted), so that nobody has to guess
// which settings the gateway has and which it never saw.
#include <QByteArray>
#include <QList>
#include <QString>

namespace kr {

struct JournalEntry {
    enum class State {
        NotSent,       // planned, never written to the link
        SentNoAnswer,  // written; no acknowledgement came
        Refused,       // the gateway answered with a refusal
        Acknowledged,  // acknowledged; not (yet) read back
        NotTaken,      // acknowledged, but the read-back shows another value
        Taken,         // the read-back shows the new value
    };
    QString what;              // "Modbus address", "HART parameters, channel 3", ...
    QByteArray command;        // as it goes on the wire
    bool mayCutLink = false;   // changes the link in use (RS485 settings over serial, the mode)
    State state = State::NotSent;
    QByteArray acknowledgement;
    QString readBack;          // what the gateway reported afterwards, in words
};

// "read back and taken", "acknowledged but not taken", ...
QString stateName(JournalEntry::State state);
// "taken", "not_taken", ...: the JSON spelling.
QString stateKey(JournalEntry::State state);

class SettingJournal {
public:
    // Adds a planned setting; returns its index.
    int plan(const QString &what, const QByteArray &command, bool mayCutLink = false);

    // The gateway client's records. A command not planned is added as it is
    // sent (what: the command itself).
    void sending(const QByteArray &command);
    // The command recorded as sending never went out (the link was gone, or
    // a signal came first): it is not sent after all.
    void notWritten(const QByteArray &command);
    void answered(const QByteArray &command, const QByteArray &acknowledgement, bool refused);
    void readBack(const QByteArray &command, bool taken, const QString &reported);

    const QList<JournalEntry> &entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }
    // Every planned setting taken (or acknowledged, for those no query reports).
    bool allDone() const;
    QList<JournalEntry> notSent() const;

private:
    JournalEntry *current(const QByteArray &command);

    QList<JournalEntry> entries_;
};

} // namespace kr
