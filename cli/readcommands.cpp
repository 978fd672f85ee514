/*
 * Implements the read commands, each in the same order: check the argument count, the channel and
 * the preamble fit, and only then call connect(), so a wrong command line opens no link. One
 * gateway query follows, mostly wrapped in onChannel, and the result goes to print as JSON or
 * text. runScan is the exception: it visits every channel, builds one ScanRow each, and keeps
 * going when a single instrument fails. A lost link or an interrupt stops further queries, but
 * rows are still printed for the remaining channels.
 */
#include "readcommands.h"

#include "commands.h"
#include "failure.h"
#include "hartcommands.h"
#include "hartrequests.h"
#include "harttextcommands.h"
#include "report.h"
#include "statusreport.h"
#include "session.h"
#include "typedframe.h"
#include "sessionfailure.h"

#include <QElapsedTimer>
#include <QJsonDocument>

namespace kr::cli {

namespace {

// Returns ExitDone after printing, so a command whose query succeeded ends with the value print
// returns.
int print(const Options &o, const QJsonObject &json, const QString &text)
{
    if (o.json)
        printJson(json);
    else
        printOut(text);
    return ExitDone;
}

} // namespace

// The allowed preamble count depends on the request's overhead. The message gives the upper bound
// kr::maxPreambles(overhead), so the user sees the range that would fit this request.
void requirePreamblesFit(const Options &o, int overhead)
{
    if (!kr::preamblesFit(o.preambles, overhead))
        usageError(QStringLiteral("--preambles: %1 is not in 0..%2 for this request")
                       .arg(o.preambles)
                       .arg(kr::maxPreambles(overhead)));
}

// The count must match exactly, and the synopsis text becomes the usage line shown to the user.
void requireArguments(const Options &o, int count, const char *synopsis)
{
    if (o.arguments.size() != count)
        usageError(QStringLiteral("usage: kr400m-cli [LINK] %1").arg(QLatin1String(synopsis)));
}

// Checks only the upper bound; parseChannel has already kept the channel in 1..32. This asks the
// gateway for its channel count, so it needs an open session.
void requireChannel(Session &s, int channel)
{
    const int count = s.gateway().channelCount();
    if (channel > count)
        usageError(QStringLiteral("channel %1: the gateway has %2 channels").arg(channel).arg(count));
}

namespace {

// The tag of a scan's row; a tag the instrument does not give is said in
// words and does not end the row.
void readTag(kr::GatewayClient &g, int channel, const kr::HartInstrumentIdentity &instrument, ScanRow &row)
{
    // Link loss and interrupts are rethrown so runScan stops querying. Any other failure, or a
    // reply that decodes without a value, becomes row.tagError, and the row still goes on to read
    // its variables.
    try {
        const auto tdd = kr::decodeCommand13Reply(g.universalCommand(channel, instrument, kr::HartCommand::ReadTagDescriptorDate));
        if (tdd.value)
            row.tag = tdd.value->tag;
        else
            row.tagError = kr::describeReplyProblem(tdd, kr::HartCommand::ReadTagDescriptorDate);
    } catch (const kr::SessionFailure &f) {
        if (f.kind() == kr::FailureKind::LinkLost || f.kind() == kr::FailureKind::Interrupted)
            throw;
        row.tagError = f.message();
    }
}

} // namespace

int runChannels(const Options &o, const Connect &connect)
{
    requireArguments(o, 0, "channels");
    Session &s = connect();
    const int count = s.gateway().channelCount();
    return print(o, channelsJson(count), QStringLiteral("%1 channels\n").arg(count));
}

int runSystem(const Options &o, const Connect &connect)
{
    requireArguments(o, 0, "system");
    Session &s = connect();
    const SystemParameters p = s.gateway().systemParameters();
    return print(o, systemJson(p), systemText(p));
}

int runTypes(const Options &o, const Connect &connect)
{
    requireArguments(o, 0, "types");
    Session &s = connect();
    const int count = s.gateway().channelCount();
    const QList<ChannelType> types = s.gateway().channelTypes(count);
    return print(o, typesJson(types), typesText(types));
}

int runHartParams(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "hart-params CH");
    const int channel = parseChannel(o.arguments[0]);
    Session &s = connect();
    // onChannel turns a failure on a channel above 8 into a usage error when the gateway has fewer
    // channels.
    const HartParameters h = onChannel(s, channel, [&] { return s.gateway().hartParameters(channel); });
    return print(o, hartParametersJson(h), hartParametersText(h));
}

int runIdentify(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "identify CH");
    const int channel = parseChannel(o.arguments[0]);
    Session &s = connect();
    // Filled by identify through the pointer and reported beside the identity.
    std::uint8_t status = 0;
    const kr::HartIdentity id = onChannel(s, channel, [&] { return s.gateway().identify(channel, &status); });
    QJsonObject json = identityJson(channel, id);
    json.insert(QStringLiteral("status"), deviceStatusJson(status));
    return print(o, json, identityText(channel, id) + QStringLiteral("  status: %1\n").arg(deviceStatusText(status)));
}

int runRead(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "read CH");
    const int channel = parseChannel(o.arguments[0]);
    // Checked before connecting, with the same command-3 overhead that scan uses.
    requirePreamblesFit(o, kr::Command3Overhead);
    Session &s = connect();
    const Reading r = onChannel(s, channel, [&] { return s.gateway().read(channel); });
    // The field-device status the reply carries, every bit by name.
    QJsonObject json = readingJson(r);
    json.insert(QStringLiteral("status"), deviceStatusJson(r.deviceStatus));
    return print(o, json, readingText(r) + QStringLiteral("  status: %1\n").arg(deviceStatusText(r.deviceStatus)));
}

int runScan(const Options &o, const Connect &connect)
{
    requireArguments(o, 0, "scan");
    requirePreamblesFit(o, kr::Command3Overhead);
    Session &s = connect();
    QElapsedTimer clock;
    clock.start();
    const int count = s.gateway().channelCount();
    // Progress goes out only when errorIsTerminal() holds. Each line starts with \r, so every
    // channel overwrites the previous one, e.g. "channel 3 of 8, 1.4 s".
    const bool progress = errorIsTerminal();
    QList<ScanRow> rows;
    QString lostReason;
    for (int channel = 1; channel <= count; ++channel) {
        ScanRow row;
        row.channel = channel;
        // Once the link is lost, the remaining channels are not queried but still get a LinkLost
        // row. For a loss at channel 3 of 8, channels 4 to 8 read "not read: link lost".
        if (!lostReason.isEmpty()) {
            row.status = ScanRow::LinkLost;
            row.error = QStringLiteral("not read: link lost");
            rows.append(row);
            continue;
        }
        if (progress)
            printError(QStringLiteral("\rchannel %1 of %2, %3 s ").arg(channel).arg(count).arg(
                double(clock.elapsed()) / 1000.0, 0, 'f', 1));
        try {
            // Command 0, 13 (the tag), then 3: the variables, the loop
            // current and the device status of the last reply.
            const kr::HartInstrumentIdentity instrument = s.gateway().instrument(channel);
            // The tag is read before the variables, and a tag failure only sets tagError, so it
            // cannot stop the reading.
            readTag(s.gateway(), channel, instrument, row);
            row.reading = s.gateway().readVariables(channel, instrument.identity());
            row.status = ScanRow::Answered;
        } catch (const kr::SessionFailure &f) {
            // One instrument that does not answer does not end the scan; a
            // lost link or a signal ends it at once.
            switch (f.kind()) {
            case kr::FailureKind::NoAnswer:
                row.status = ScanRow::NoAnswer;
                row.error = QStringLiteral("no answer");
                break;
            case kr::FailureKind::LinkLost:
            case kr::FailureKind::Interrupted:
                lostReason = f.message();
                row.status = ScanRow::LinkLost;
                row.error = f.kind() == kr::FailureKind::LinkLost ? QStringLiteral("not read: link lost")
                                                                   : QStringLiteral("not read: interrupted");
                break;
            // Every other failure kind marks just this row Failed with the failure's message, and
            // the loop moves on to the next channel.
            default:
                row.status = ScanRow::Failed;
                row.error = f.message();
                break;
            }
        }
        rows.append(row);
    }
    // Clears the progress line before the table is printed, so the two do not mix on a terminal.
    if (progress)
        clearProgressLine();
    int answered = 0;
    for (const ScanRow &row : rows)
        answered += row.status == ScanRow::Answered ? 1 : 0;
    if (o.json)
        printJson(scanJson(count, rows));
    else
        printOut(scanText(rows) + QStringLiteral("%1 of %2 channels answered\n").arg(answered).arg(count));
    // The table is printed first, then the failure carries ExitNoAnswer and the lost link's
    // reason, so the rows read before the loss are not lost.
    if (!lostReason.isEmpty())
        throw Failure(ExitNoAnswer, lostReason);
    // A partial scan still prints everything but exits ExitNoAnswer, e.g. "6 of 8 channels
    // answered".
    if (answered < count) {
        printError(QStringLiteral("kr400m-cli: %1 of %2 channels answered\n").arg(answered).arg(count));
        return ExitNoAnswer;
    }
    return ExitDone;
}

int runHart(const Options &o, const Connect &connect)
{
    // At least a channel and one hexadecimal token are needed here; the byte count is checked
    // after the frame is cut.
    if (o.arguments.size() < 2)
        usageError(QStringLiteral("usage: kr400m-cli [LINK] hart CH HEX..."));
    const int channel = parseChannel(o.arguments[0]);
    // Typed as in the window: two hexadecimal digits per byte, a blank
    // between; unlike the window, nothing is silently left out.
    const QStringList tokens = o.arguments.mid(1).join(QLatin1Char(' ')).toUpper().split(
        QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString typed = tokens.join(QLatin1Char(' '));
    const kr::TypedFrameCut cut = kr::cutTypedFrame(typed);
    // Well formed means cutTypedFrame yields bytes, one byte per token, and every token has
    // exactly two characters. So "2 80 00 00" is refused because "2" has one digit, even though it
    // could be read as a byte.
    bool wellFormed = cut.outcome == kr::TypedFrameCut::Outcome::Bytes && cut.bytes.size() == tokens.size();
    for (const QString &t : tokens)
        wellFormed = wellFormed && t.size() == 2;
    if (!wellFormed || tokens.size() < 4 || tokens.size() > kr::MaxTypedBytes)
        usageError(QStringLiteral("hart: '%1' is not a HART frame: give delimiter, address, command, byte count and "
                                  "data as two-digit hexadecimal bytes separated by blanks, 4 to %2 bytes")
                       .arg(o.arguments.mid(1).join(QLatin1Char(' ')))
                       .arg(kr::MaxTypedBytes));
    // The overhead grows with the frame's length, so the preamble check waits until the bytes are
    // known.
    requirePreamblesFit(o, kr::typedRequestOverhead(int(cut.bytes.size())));
    Session &s = connect();
    const TypedExchange t = onChannel(s, channel, [&] { return s.gateway().hart(channel, cut.bytes); });
    return print(o, typedExchangeJson(t), typedExchangeText(t));
}

} // namespace kr::cli
