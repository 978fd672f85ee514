/*
 * Implements three command-line actions over a gateway session: info reads one instrument and
 * prints it as JSON or text, find asks every channel and keeps the instruments whose tag or long
 * tag fits a wildcard pattern, and set-tag writes tag, descriptor, date, message or long tag.
 * Arguments, texts and preamble room are checked before connect() is called, so a bad request
 * sends nothing. set-tag then reads identity and write protection and plans every write in a
 * SettingJournal. It sends the writes inside runJournaled, reads back each acknowledged one and
 * lets journal.allDone() decide the exit code.
 */
#include "instrumentcommands.h"

#include "commands.h"
#include "configfile.h"
#include "failure.h"
#include "hartcommands.h"
#include "hartdevicereplies.h"
#include "hartrequests.h"
#include "harttextcommands.h"
#include "instrumentinfo.h"
#include "journalreport.h"
#include "report.h"
#include "session.h"
#include "settingjournal.h"
#include "statusreport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>

namespace kr::cli {

bool tagMatches(const QString &pattern, const QString &text)
{
    // The pattern becomes a regular expression one character at a time; every character other than
    // * and ? goes through escape, so dots, dashes or brackets in a tag match only themselves.
    QString expression;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // Anchoring requires the whole text to match, not a part: "TT?0*" becomes TT.0.* and matches
    // "tt101" but neither "TT1" nor "xTT101"; DotMatchesEverything lets * span a line break too.
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

// ---- info ----

int runInfo(const Options &o, const Connect &connect)
{
    // Argument count, channel number and preamble room (using command 3's overhead) are all
    // checked before connecting, so a request that cannot be framed fails without opening a
    // session.
    requireArguments(o, 1, "info CH");
    const int channel = parseChannel(o.arguments[0]);
    requirePreamblesFit(o, kr::Command3Overhead);
    Session &s = connect();
    // The whole read runs inside onChannel; readInstrumentInfo turns most per-command failures
    // into notes, so info usually comes back partly filled rather than throwing.
    const InstrumentInfo info = onChannel(s, channel, [&] { return readInstrumentInfo(s.gateway(), channel); });
    if (o.json)
        printJson(instrumentInfoJson(info));
    else
        printOut(instrumentInfoText(info));
    // An incomplete read still prints everything that was read, then names how many replies failed
    // and the first one's message, and exits with ExitNoAnswer.
    if (info.complete())
        return ExitDone;
    printError(QStringLiteral("kr400m-cli: channel %1: %2 of the instrument's replies could not be read, the first: %3\n")
                   .arg(channel)
                   .arg(info.errors.size())
                   .arg(info.errors.first().message));
    return ExitNoAnswer;
}

// ---- find ----

int runFind(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "find TAG");
    const QString pattern = o.arguments[0];
    requirePreamblesFit(o, kr::Command3Overhead);
    Session &s = connect();
    const int count = s.gateway().channelCount();
    // Progress goes to the error stream only when it is a terminal; the leading \r rewrites one
    // line, e.g. "channel 7 of 16, 2.3 s", and clearProgressLine removes it before results are
    // printed.
    const bool progress = errorIsTerminal();
    QElapsedTimer clock;
    clock.start();
    QList<kr::ChannelInstrument> matches;
    QList<int> notAnswered;
    for (int channel = 1; channel <= count; ++channel) {
        if (progress)
            printError(QStringLiteral("\rchannel %1 of %2, %3 s ").arg(channel).arg(count).arg(
                double(clock.elapsed()) / 1000.0, 0, 'f', 1));
        // A channel whose instrument is not present is listed as not answered and never matched; a
        // present one matches if either its tag or its long tag, when it has one, fits the
        // pattern.
        const kr::ChannelInstrument i = s.gateway().channelInstrument(channel);
        if (!i.present)
            notAnswered << channel;
        else if ((i.tag && tagMatches(pattern, *i.tag)) || (i.longTag && tagMatches(pattern, *i.longTag)))
            matches << i;
    }
    if (progress)
        clearProgressLine();
    // The unanswered channel numbers are joined once and reused by the text report and the error
    // message.
    QStringList silent;
    for (int c : notAnswered)
        silent << QString::number(c);
    if (o.json) {
        QJsonArray found;
        for (const kr::ChannelInstrument &i : matches)
            found.append(channelInstrumentJson(i));
        QJsonArray quiet;
        for (int c : notAnswered)
            quiet.append(c);
        // The JSON object always carries all four keys; matches and not_answered are empty arrays
        // when nothing qualifies.
        printJson(QJsonObject{{"pattern", pattern}, {"channels", count}, {"matches", found}, {"not_answered", quiet}});
    } else {
        QString out;
        for (const kr::ChannelInstrument &i : matches) {
            out += QStringLiteral("channel %1: %2, HART %3").arg(i.channel).arg(i.describe()).arg(i.hartRevision);
            if (i.longTag)
                out += QStringLiteral(", long tag \"%1\"").arg(*i.longTag);
            out += QLatin1Char('\n');
        }
        if (!notAnswered.isEmpty())
            out += QStringLiteral("not searched, no instrument answered: channel %1\n").arg(silent.join(QStringLiteral(", ")));
        out += QStringLiteral("%1 of %2 channels match \"%3\"\n").arg(matches.size()).arg(count).arg(pattern);
        printOut(out);
    }
    // Only a search with at least one match succeeds; unanswered channels alone do not decide the
    // exit, but they are named in the error so the user sees which channels went unsearched.
    if (!matches.isEmpty())
        return ExitDone;
    printError(QStringLiteral("kr400m-cli: no channel's tag or long tag matches \"%1\"%2\n")
                   .arg(pattern, notAnswered.isEmpty() ? QString()
                                                       : QStringLiteral(" (channel %1 not searched: no answer)")
                                                             .arg(silent.join(QStringLiteral(", ")))));
    return ExitNoAnswer;
}

// ---- set-tag ----

namespace {

// A text as it reads back: packed fields and the long tag come back without
// the blanks that pad them.
QString asReadBack(QString text)
{
    // Only trailing blanks are removed: "PT 101  " reads back as "PT 101", while leading or inner
    // blanks stay and must match.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QDate parseDate(const QString &text)
{
    // The shape is checked before the calendar: "2024-2-3" fails the shape, "2024-02-30" passes it
    // but yields an invalid QDate, and both end in a usage error.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate d = form.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
    if (!d.isValid())
        usageError(QStringLiteral("--date: '%1' is not a calendar day written YYYY-MM-DD").arg(text));
    return d;
}

void refuseBadText(const kr::HartWriteData &d)
{
    // Any builder complaint stops set-tag as a usage error; every call site runs before the first
    // write, which is why the message says nothing was sent.
    if (!d.ok())
        usageError(QStringLiteral("set-tag: %1; nothing was sent").arg(d.message()));
}

// One write of set-tag: its command, what it carries, and its read-back.
struct Write {
    // A write's data is the builder's payload; request is the full framed request from
    // universalRequest, planned in the journal and later the key for journal.readBack.
    std::uint8_t command = 0;
    QString what;
    QByteArray data;
    QByteArray request; // as the journal plans it
    // Set only when the reply to the write showed no communication error, command error or missing
    // status; only acknowledged writes are read back.
    bool acknowledged = false;
};

QJsonValue textOrNull(const std::optional<QString> &s)
{
    return s ? QJsonValue(*s) : QJsonValue::Null;
}

} // namespace

int runSetTag(const Options &o, const Connect &connect)
{
    using namespace kr::HartCommand;
    requireArguments(o, 1, "set-tag CH [--tag T] [--descriptor D] [--date YYYY-MM-DD] [--message M] [--long-tag L]");
    const int channel = parseChannel(o.arguments[0]);
    // With none of the five options there is nothing to write, so the call is refused before
    // connecting.
    if (!o.tag && !o.descriptor && !o.date && !o.message && !o.longTag)
        usageError(QStringLiteral("set-tag: give at least one of --tag, --descriptor, --date, --message, --long-tag"));
    // Tag, descriptor and date travel together in command 18, so giving any one of them means that
    // command is sent.
    const bool tagDescriptorDate = o.tag || o.descriptor || o.date;
    std::optional<QDate> date;
    if (o.date)
        date = parseDate(*o.date);
    // Every text is checked by its command's builder before anything is
    // sent: the fields not given are checked later, with the instrument's own.
    refuseBadText(kr::command18Data(o.tag.value_or(QString()), o.descriptor.value_or(QString()),
                                    date.value_or(QDate(2000, 1, 1))));
    if (o.message)
        refuseBadText(kr::command17Data(*o.message));
    if (o.longTag)
        refuseBadText(kr::command22Data(*o.longTag));
    // The preamble check uses one payload size: the long tag's when --long-tag is given, else the
    // message's, else command 18's.
    const int longestData = o.longTag ? kr::LongTagBytes : o.message ? kr::MessageBytes : kr::TagDescriptorDateBytes;
    requirePreamblesFit(o, kr::hartCommandOverhead(longestData));

    Session &s = connect();
    kr::GatewayClient &g = s.gateway();
    // The identity comes first because every later command, its availability and its framing
    // depend on it and its universal revision.
    const kr::HartInstrumentIdentity id = onChannel(s, channel, [&] { return g.instrument(channel); });
    if (o.longTag && !kr::commandAvailable(WriteLongTag, id.universalRevision))
        throw Failure(ExitUsage, QStringLiteral("channel %1: %2; nothing was written")
                                     .arg(channel)
                                     .arg(kr::commandUnavailableMessage(WriteLongTag, id.universalRevision)));
    // An instrument that says it is write-protected is not written to.
    const kr::HartDeviceInformation device = kr::GatewayClient::valueOf(
        kr::decodeCommand15Reply(g.universalCommand(channel, id, ReadDeviceInformation)), ReadDeviceInformation, channel);
    if (device.writeProtected())
        throw Failure(ExitNoAnswer, QStringLiteral("channel %1: the instrument reports write protection (command 15: %2); "
                                                   "nothing was written")
                                        .arg(channel)
                                        .arg(kr::writeProtectName(device.writeProtect)));

    // Command 18 carries tag, descriptor and date together: those not given
    // keep the instrument's current values.
    QList<Write> writes;
    kr::HartTagDescriptorDate wanted;
    QDate wantedDate;
    if (tagDescriptorDate) {
        // Command 13 supplies the values not given: with only --tag T, the descriptor and date
        // written are the ones the instrument holds now.
        const kr::HartTagDescriptorDate now = kr::GatewayClient::valueOf(
            kr::decodeCommand13Reply(g.universalCommand(channel, id, ReadTagDescriptorDate)), ReadTagDescriptorDate, channel);
        wanted.tag = o.tag.value_or(now.tag);
        wanted.descriptor = o.descriptor.value_or(now.descriptor);
        wantedDate = date.value_or(now.date.date());
        // A kept date that is no calendar day cannot be written back, so the user must give
        // --date; nothing has been written yet.
        if (!wantedDate.isValid())
            throw Failure(ExitUsage, QStringLiteral("channel %1: the instrument's date (day %2, month %3, year %4) is no "
                                                    "calendar day, and command 18 writes it with the tag: give --date")
                                         .arg(channel)
                                         .arg(now.date.day)
                                         .arg(now.date.month)
                                         .arg(now.date.year()));
        const kr::HartWriteData d = kr::command18Data(wanted.tag, wanted.descriptor, wantedDate);
        // Checked again because the instrument's own tag or descriptor, now part of the payload,
        // may not pass the builder.
        refuseBadText(d); // the instrument's own texts, when they are kept
        writes.append({WriteTagDescriptorDate, QStringLiteral("tag, descriptor and date, channel %1").arg(channel), d.data, {}, false});
    }
    if (o.message)
        writes.append({WriteMessage, QStringLiteral("message, channel %1").arg(channel), kr::command17Data(*o.message).data, {}, false});
    if (o.longTag)
        writes.append({WriteLongTag, QStringLiteral("long tag, channel %1").arg(channel), kr::command22Data(*o.longTag).data, {}, false});

    kr::SettingJournal journal;
    // Every request is planned before setJournal and before any write, so the journal lists all
    // intended writes even if the run stops after the first.
    for (Write &w : writes) {
        w.request = g.universalRequest(channel, id, w.command, w.data);
        journal.plan(w.what, w.request, false);
    }
    g.setJournal(&journal);
    return runJournaled(o, journal, [&] {
        QStringList errors;
        std::optional<std::uint8_t> status;
        for (Write &w : writes) {
            // Writes go out in the order 18, 17, 22; the second reply byte is kept as device
            // status and the last reply carrying one wins.
            const QByteArray reply = g.writeCommand(channel, id, w.command, w.data);
            const kr::HartReplyCheck check = kr::checkReplyData(reply, 0);
            if (reply.size() >= 2)
                status = std::uint8_t(reply[1]);
            // Only these three problems count as a refusal. The loop stops at the first one, so
            // later writes are neither sent nor acknowledged and are not read back.
            if (check.problem == kr::HartReplyProblem::CommunicationError || check.problem == kr::HartReplyProblem::CommandError
                || check.problem == kr::HartReplyProblem::NoStatus) {
                errors << kr::describeReplyProblem(check, w.command);
                break; // the rest is not sent
            }
            w.acknowledged = true;
        }

        // Read back what was acknowledged: the instrument's word decides.
        QJsonObject written, readBackJson;
        QStringList lines;
        // Each read-back also refreshes status, so the status printed comes from the last reply of
        // the whole run.
        const auto readText = [&](std::uint8_t command, auto decode) {
            const QByteArray data = g.universalCommand(channel, id, command);
            if (data.size() >= 2)
                status = std::uint8_t(data[1]);
            return kr::GatewayClient::valueOf(decode(data), command, channel);
        };
        // Records wanted and read-back text under key and returns true only on an exact match; the
        // state is "taken" when given and matching, "kept" when not given but unchanged, "NOT
        // taken" on a difference and "not read back" when got is empty. The label and colon are
        // left-aligned in 12 columns.
        const auto field = [&](const char *key, const QString &label, const QString &want, const std::optional<QString> &got,
                               bool given) {
            written.insert(QLatin1String(key), want);
            readBackJson.insert(QLatin1String(key), textOrNull(got));
            const QString state = !got ? QStringLiteral("not read back")
                                  : *got == want ? (given ? QStringLiteral("taken") : QStringLiteral("kept"))
                                                 : QStringLiteral("NOT taken");
            lines << QStringLiteral("%1 %2 (read back %3: %4)")
                         .arg(label + QLatin1Char(':'), -12)
                         .arg(want, got ? QStringLiteral("\"%1\"").arg(*got) : QStringLiteral("nothing"), state);
            return got && *got == want;
        };
        for (const Write &w : writes) {
            if (!w.acknowledged)
                continue;
            bool taken = true;
            QString reported;
            if (w.command == WriteTagDescriptorDate) {
                const kr::HartTagDescriptorDate got = readText(ReadTagDescriptorDate, kr::decodeCommand13Reply);
                // field is called before && taken so every field is recorded and reported even
                // after an earlier mismatch; the other order would short-circuit and skip it.
                taken = field("tag", QStringLiteral("tag"), asReadBack(wanted.tag), got.tag, bool(o.tag)) && taken;
                taken = field("descriptor", QStringLiteral("descriptor"), asReadBack(wanted.descriptor), got.descriptor,
                              bool(o.descriptor))
                        && taken;
                const QDate gotDate = got.date.date();
                // Dates are compared as ISO strings; a read-back date that is no calendar day
                // counts as not read back and so as not taken.
                taken = field("date", QStringLiteral("date"), wantedDate.toString(Qt::ISODate),
                              gotDate.isValid() ? std::optional(gotDate.toString(Qt::ISODate)) : std::nullopt, bool(o.date))
                        && taken;
                reported = QStringLiteral("tag \"%1\", descriptor \"%2\", date %3")
                               .arg(got.tag, got.descriptor, gotDate.toString(Qt::ISODate));
            } else if (w.command == WriteMessage) {
                const kr::HartMessage got = readText(ReadMessage, kr::decodeCommand12Reply);
                taken = field("message", QStringLiteral("message"), asReadBack(*o.message), got.text, true);
                reported = QStringLiteral("message \"%1\"").arg(got.text);
            } else {
                const kr::HartLongTag got = readText(ReadLongTag, kr::decodeCommand20Reply);
                taken = field("long_tag", QStringLiteral("long tag"), asReadBack(*o.longTag), got.text, true);
                reported = QStringLiteral("long tag \"%1\"").arg(got.text);
            }
            // The journal entry is found by the same request bytes it was planned with; reported
            // carries the instrument's full answer.
            journal.readBack(w.request, taken, reported);
        }
        // The exit code follows the journal's verdict over all planned writes, not only the local
        // taken flags.
        const bool done = journal.allDone();
        if (o.json) {
            QJsonArray errorsJson;
            for (const QString &e : errors)
                errorsJson.append(e);
            printJson(QJsonObject{{"channel", channel},
                                  {"written", written},
                                  {"read_back", readBackJson},
                                  {"taken", done},
                                  {"errors", errorsJson},
                                  {"status", status ? QJsonValue(deviceStatusJson(*status)) : QJsonValue::Null},
                                  {"journal", journalJson(journal)}});
        } else {
            QString out;
            for (const QString &l : lines)
                out += l + QLatin1Char('\n');
            for (const QString &e : errors)
                out += QStringLiteral("refused: %1\n").arg(e);
            if (status)
                out += QStringLiteral("%1 %2\n").arg(QStringLiteral("status:"), -12).arg(deviceStatusText(*status));
            printOut(out + journalText(journal));
        }
        if (done)
            return int(ExitDone);
        // The failure names the refusals when any write was refused, else says the read-back did
        // not match what was written.
        printError(QStringLiteral("kr400m-cli: channel %1: %2\n")
                       .arg(channel)
                       .arg(errors.isEmpty() ? QStringLiteral("the instrument does not report the values written")
                                             : QStringLiteral("the instrument refused %1").arg(errors.join(QStringLiteral("; ")))));
        return int(ExitNoAnswer);
    });
}

} // namespace kr::cli
