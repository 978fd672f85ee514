#include "readcommands.h"

#include "commands.h"
#include "failure.h"
#include "hartrequests.h"
#include "report.h"
#include "session.h"
#include "typedframe.h"

#include <QElapsedTimer>
#include <QJsonDocument>

namespace kr::cli {

namespace {

int print(const Options &o, const QJsonObject &json, const QString &text)
{
    if (o.json)
        printJson(json);
    else
        printOut(text);
    return ExitDone;
}

} // namespace

void requirePreamblesFit(const Options &o, int overhead)
{
    if (!kr::preamblesFit(o.preambles, overhead))
        usageError(QStringLiteral("--preambles: %1 is not in 0..%2 for this request")
                       .arg(o.preambles)
                       .arg(kr::maxPreambles(overhead)));
}

void requireArguments(const Options &o, int count, const char *synopsis)
{
    if (o.arguments.size() != count)
        usageError(QStringLiteral("usage: kr400m-cli [LINK] %1").arg(QLatin1String(synopsis)));
}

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
    const HartParameters h = connect().gateway().hartParameters(channel);
    return print(o, hartParametersJson(h), hartParametersText(h));
}

int runIdentify(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "identify CH");
    const int channel = parseChannel(o.arguments[0]);
    const kr::HartIdentity id = connect().gateway().identify(channel);
    return print(o, identityJson(channel, id), identityText(channel, id));
}

int runRead(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "read CH");
    const int channel = parseChannel(o.arguments[0]);
    requirePreamblesFit(o, kr::Command3Overhead);
    const Reading r = connect().gateway().read(channel);
    return print(o, readingJson(r), readingText(r));
}

int runScan(const Options &o, const Connect &connect)
{
    requireArguments(o, 0, "scan");
    requirePreamblesFit(o, kr::Command3Overhead);
    Session &s = connect();
    QElapsedTimer clock;
    clock.start();
    const int count = s.gateway().channelCount();
    const bool progress = errorIsTerminal();
    QList<ScanRow> rows;
    for (int channel = 1; channel <= count; ++channel) {
        if (progress)
            printError(QStringLiteral("\rchannel %1 of %2, %3 s ").arg(channel).arg(count).arg(
                double(clock.elapsed()) / 1000.0, 0, 'f', 1));
        ScanRow row;
        row.channel = channel;
        try {
            row.reading = s.gateway().read(channel);
        } catch (const Failure &f) {
            if (f.status() != ExitNoAnswer)
                throw;
            // One instrument that does not answer does not end the scan.
            row.error = f.message().startsWith(QLatin1String("no answer")) ? QStringLiteral("no answer") : f.message();
        }
        rows.append(row);
    }
    if (progress)
        printError(QStringLiteral("\r%1\r").arg(QString(40, QLatin1Char(' '))));
    return print(o, scanJson(count, rows), scanText(rows));
}

int runHart(const Options &o, const Connect &connect)
{
    if (o.arguments.size() < 2)
        usageError(QStringLiteral("usage: kr400m-cli [LINK] hart CH HEX..."));
    const int channel = parseChannel(o.arguments[0]);
    // Typed as in the window: two hexadecimal digits per byte, a blank
    // between; unlike the window, nothing is silently left out.
    const QStringList tokens = o.arguments.mid(1).join(QLatin1Char(' ')).toUpper().split(
        QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString typed = tokens.join(QLatin1Char(' '));
    const kr::TypedFrameCut cut = kr::cutTypedFrame(typed);
    bool wellFormed = cut.outcome == kr::TypedFrameCut::Outcome::Bytes && cut.bytes.size() == tokens.size();
    for (const QString &t : tokens)
        wellFormed = wellFormed && t.size() == 2;
    if (!wellFormed || tokens.size() < 4 || tokens.size() > kr::MaxTypedBytes)
        usageError(QStringLiteral("hart: '%1' is not a HART frame: give delimiter, address, command, byte count and "
                                  "data as two-digit hexadecimal bytes separated by blanks, 4 to %2 bytes")
                       .arg(o.arguments.mid(1).join(QLatin1Char(' ')))
                       .arg(kr::MaxTypedBytes));
    requirePreamblesFit(o, 4 + kr::typedFrameOverhead(int(cut.bytes.size()))); // pass-through header in front
    const TypedExchange t = connect().gateway().hart(channel, cut.bytes);
    return print(o, typedExchangeJson(t), typedExchangeText(t));
}

} // namespace kr::cli
