/*
 * Runs the diff command: reads file A, then reads B from a second file or from the gateway over
 * the given link, and compares them with compareConfigs. It prints the differences as text lines
 * or as one JSON object, then a warning on standard error for each section present on one side
 * only.
 */
#include "diffcommand.h"

#include "commands.h"
#include "configcommands.h"
#include "configdiff.h"
#include "configfile.h"
#include "failure.h"
#include "session.h"
#include "sessionfailure.h"

#include <QJsonArray>

namespace kr::cli {

namespace {

// 2 is diff(1)'s "trouble": kr400m-cli's usage status has the same number.
constexpr ExitStatus ExitTrouble = ExitUsage;

GatewayConfig fromFile(const QString &path)
{
    const ConfigReading reading = readConfig(readInput(path));
    // readInput raises its own usage error for an unreadable file; a document that fails to read
    // is reported here with its path in front.
    if (!reading.config)
        throw Failure(ExitTrouble, QStringLiteral("%1: %2").arg(path, reading.error));
    return *reading.config;
}

QJsonValue jsonOf(const QJsonValue &v)
{
    // A JSON document cannot hold undefined, so a missing place is written as null.
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

} // namespace

int runDiff(const Options &o, const Connect &connect)
{
    const bool haveLink = !o.serialPort.isEmpty() || !o.tcpAddress.isEmpty();
    if (o.arguments.size() != (haveLink ? 1 : 2))
        usageError(QStringLiteral("usage: kr400m-cli diff A B, or kr400m-cli LINK diff FILE (the file against the gateway)"));
    const GatewayConfig a = fromFile(o.arguments[0]);
    GatewayConfig b;
    QString nameB;
    if (haveLink) {
        try {
            Session &s = connect();
            nameB = s.link().description();
            b = readWholeGateway(s);
        } catch (const kr::SessionFailure &f) {
            // Only a failed link keeps its own status; any other session failure is reported as
            // trouble.
            throw Failure(f.kind() == kr::FailureKind::LinkFailed ? ExitLinkFailed : ExitTrouble, f.message());
        }
    } else {
        nameB = o.arguments[1];
        b = fromFile(nameB);
    }

    const ConfigComparison c = compareConfigs(a, b);
    const QString nameA = o.arguments[0];
    if (o.json) {
        QJsonArray differences;
        for (const ConfigDifference &d : c.differences)
            differences.append(QJsonObject{{"place", d.place}, {"a", jsonOf(d.a)}, {"b", jsonOf(d.b)}});
        printJson(QJsonObject{{"a", nameA},
                              {"b", nameB},
                              {"same", c.same()},
                              {"differences", differences},
                              {"only_in_a", QJsonArray::fromStringList(c.onlyInA)},
                              {"only_in_b", QJsonArray::fromStringList(c.onlyInB)}});
    } else {
        QString text;
        for (const ConfigDifference &d : c.differences)
            text += differenceText(d) + QLatin1Char('\n');
        printOut(text);
    }
    // Sections on one side only are reported after the differences and do not affect the exit
    // status, which depends only on differences.
    for (const QString &section : c.onlyInA)
        printError(QStringLiteral("kr400m-cli: diff: \"%1\" is only in %2: not compared\n").arg(section, nameA));
    for (const QString &section : c.onlyInB)
        printError(QStringLiteral("kr400m-cli: diff: \"%1\" is only in %2: not compared\n").arg(section, nameB));
    return c.same() ? ExitDone : ExitNoAnswer; // 1: they differ
}

} // namespace kr::cli
