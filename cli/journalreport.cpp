/*
 * Shows a setting journal as JSON or as text, and prints it when a change fails. commandShown and
 * answerShown decide, entry by entry, how the command and its acknowledgement appear, and
 * journalJson and journalText both use them. runJournaled runs the work; on a SessionFailure or a
 * Failure it has printOnFailure print the journal, and then the failure goes on to main.
 */
#include "journalreport.h"

#include "commands.h"
#include "failure.h"
#include "gatewayclient.h"
#include "hexbytes.h"

#include <QJsonObject>

namespace kr::cli {

namespace {

// A gateway setting is text and shows as such; a HART write is a frame and
// shows in hexadecimal, its answer too.
QString commandShown(const kr::JournalEntry &e)
{
    return kr::describeRequest(e.command);
}

QString answerShown(const kr::JournalEntry &e)
{
    // An entry counts as a gateway setting when describeRequest returns its command unchanged as
    // Latin-1 text. Its acknowledgement is then shown as printable text; for any other entry it is
    // spaced hexadecimal.
    return kr::describeRequest(e.command) == QString::fromLatin1(e.command) ? kr::printableText(e.acknowledgement)
                                                                             : kr::spacedHex(e.acknowledgement);
}

} // namespace

QJsonArray journalJson(const kr::SettingJournal &journal)
{
    QJsonArray out;
    for (const kr::JournalEntry &e : journal.entries()) {
        QJsonObject o{{"what", e.what},
                      {"command", commandShown(e)},
                      {"state", kr::stateKey(e.state)},
                      {"may_cut_link", e.mayCutLink}};
        // With no acknowledgement there is no key at all, not an empty string.
        if (!e.acknowledgement.isEmpty())
            o.insert(QStringLiteral("acknowledgement"), answerShown(e));
        out.append(o);
    }
    return out;
}

QString journalText(const kr::SettingJournal &journal)
{
    QString out = QStringLiteral("journal:\n");
    for (const kr::JournalEntry &e : journal.entries())
        out += QStringLiteral("  %1  %2: %3%4\n")
                   .arg(commandShown(e), e.what, kr::stateName(e.state),
                        e.mayCutLink ? QStringLiteral(" (may cut the link)") : QString());
    // After the journal, the entries never sent are named on one line, and those among them that
    // may cut the link on another.
    const QList<kr::JournalEntry> never = journal.notSent();
    if (!never.isEmpty()) {
        QStringList names, cutting;
        for (const kr::JournalEntry &e : never) {
            names << e.what;
            if (e.mayCutLink)
                cutting << e.what;
        }
        out += QStringLiteral("never sent: %1\n").arg(names.join(QStringLiteral(", ")));
        if (!cutting.isEmpty())
            out += QStringLiteral("never sent, among the settings that can cut the link: %1\n")
                       .arg(cutting.join(QStringLiteral(", ")));
    }
    return out;
}

namespace {

void printOnFailure(const Options &o, const kr::SettingJournal &journal, const QString &message)
{
    // JSON always prints one document, even for an empty journal. Text prints nothing for an empty
    // journal, and main prints the message itself.
    if (o.json)
        printJson(QJsonObject{{"error", message}, {"journal", journalJson(journal)}, {"completed", false}});
    else if (!journal.isEmpty())
        printOut(journalText(journal));
}

} // namespace

int runJournaled(const Options &o, const kr::SettingJournal &journal, const std::function<int()> &work)
{
    try {
        return work();
    } catch (const kr::SessionFailure &f) {
        printOnFailure(o, journal, f.message());
        // Rethrown as a Failure because main catches only Failure and takes the exit status from
        // it.
        throw Failure(f);
    } catch (const Failure &f) {
        printOnFailure(o, journal, f.message());
        throw;
    }
}

} // namespace kr::cli
