/*
 * Tracks each gateway setting command through its states: planned, sent, answered or refused, and
 * read back. Entries are matched by their command bytes. plan() appends an entry, and sending()
 * moves the first unsent match to sent, making an entry when none was planned. notWritten()
 * returns the latest sent match to unsent, and answered() and readBack() update the entry that
 * current() picks. allDone() and notSent() summarise the whole list.
 */
#include "settingjournal.h"

namespace kr {

// Words for people; stateKey() below gives the matching machine keys.
QString stateName(JournalEntry::State state)
{
    switch (state) {
    case JournalEntry::State::NotSent: return QStringLiteral("not sent");
    case JournalEntry::State::SentNoAnswer: return QStringLiteral("sent, no answer");
    case JournalEntry::State::Refused: return QStringLiteral("refused by the gateway");
    case JournalEntry::State::Acknowledged: return QStringLiteral("acknowledged, not read back");
    case JournalEntry::State::NotTaken: return QStringLiteral("acknowledged but not taken");
    case JournalEntry::State::Taken: return QStringLiteral("read back and taken");
    }
    return {};
}

QString stateKey(JournalEntry::State state)
{
    switch (state) {
    case JournalEntry::State::NotSent: return QStringLiteral("not_sent");
    case JournalEntry::State::SentNoAnswer: return QStringLiteral("sent_no_answer");
    case JournalEntry::State::Refused: return QStringLiteral("refused");
    case JournalEntry::State::Acknowledged: return QStringLiteral("acknowledged");
    case JournalEntry::State::NotTaken: return QStringLiteral("not_taken");
    case JournalEntry::State::Taken: return QStringLiteral("taken");
    }
    return {};
}

int SettingJournal::plan(const QString &what, const QByteArray &command, bool mayCutLink)
{
    JournalEntry e;
    e.what = what;
    e.command = command;
    e.mayCutLink = mayCutLink;
    entries_.append(e);
    // The index of the new entry, which is the last in the list.
    return int(entries_.size()) - 1;
}

// The entry a record is about: the first one with this command that has not
// got further than the record says. The same command may be planned twice.
JournalEntry *SettingJournal::current(const QByteArray &command)
{
    // An unsent match is preferred; otherwise the latest entry with the command, whatever its
    // state.
    for (JournalEntry &e : entries_)
        if (e.command == command && e.state == JournalEntry::State::NotSent)
            return &e;
    for (qsizetype i = entries_.size() - 1; i >= 0; --i)
        if (entries_[i].command == command)
            return &entries_[i];
    return nullptr;
}

void SettingJournal::sending(const QByteArray &command)
{
    JournalEntry *e = nullptr;
    for (JournalEntry &x : entries_)
        if (x.command == command && x.state == JournalEntry::State::NotSent) {
            e = &x;
            break;
        }
    if (!e) {
        // An unplanned command gets an entry named after its bytes read as Latin-1, with
        // mayCutLink at its default.
        plan(QString::fromLatin1(command), command);
        e = &entries_.last();
    }
    e->state = JournalEntry::State::SentNoAnswer;
}

void SettingJournal::notWritten(const QByteArray &command)
{
    // The last entry marked as sending with this command is the one.
    for (qsizetype i = entries_.size() - 1; i >= 0; --i)
        if (entries_[i].command == command && entries_[i].state == JournalEntry::State::SentNoAnswer) {
            // Back to not sent, so the entry shows in notSent() again.
            entries_[i].state = JournalEntry::State::NotSent;
            return;
        }
}

void SettingJournal::answered(const QByteArray &command, const QByteArray &acknowledgement, bool refused)
{
    if (JournalEntry *e = current(command)) {
        e->acknowledgement = acknowledgement;
        // The refusal flag alone chooses between Refused and Acknowledged.
        e->state = refused ? JournalEntry::State::Refused : JournalEntry::State::Acknowledged;
    }
}

void SettingJournal::readBack(const QByteArray &command, bool taken, const QString &reported)
{
    if (JournalEntry *e = current(command)) {
        e->readBack = reported;
        // The read-back decides, whatever the acknowledgement looked like.
        e->state = taken ? JournalEntry::State::Taken : JournalEntry::State::NotTaken;
    }
}

bool SettingJournal::allDone() const
{
    // Every entry must be read back and taken; an empty journal counts as done.
    for (const JournalEntry &e : entries_)
        if (e.state != JournalEntry::State::Taken)
            return false;
    return true;
}

QList<JournalEntry> SettingJournal::notSent() const
{
    // Copies of the entries still unsent, in planning order.
    QList<JournalEntry> out;
    for (const JournalEntry &e : entries_)
        if (e.state == JournalEntry::State::NotSent)
            out.append(e);
    return out;
}

} // namespace kr
