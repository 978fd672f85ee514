/*
 * Finds the serial line settings at which a gateway answers. Every baud, parity and stop-bit
 * combination is built; one session is reopened at each and sends the channel-count query within a
 * per-try limit. Each setting then counts as answered, garbled or not opened. At the first setting
 * that answered, the gateway is asked for its own RS485 settings, and those are chosen when they
 * also answered; otherwise the first answered setting is. The result is printed as text or JSON,
 * and the exit status is 0 when a setting to use was found and 1 otherwise.
 */
#include "findgateway.h"

#include "commands.h"
#include "exchanger.h"
#include "failure.h"
#include "gatewaylists.h"
#include "gatewaysettings.h"
#include "report.h"
#include "session.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <algorithm>

namespace kr::cli {

namespace {

// These are stop-bit counts as the line uses them, not the gateway's 0/1 index.
constexpr int StopBitCounts[] = {1, 2};

struct LineSetting {
    qint32 baud = 0;
    int parity = 0; // 0 none, 1 odd, 2 even
    int stopBits = 1;

    bool operator==(const LineSetting &o) const { return baud == o.baud && parity == o.parity && stopBits == o.stopBits; }
    QString text() const
    {
        return QStringLiteral("%1 baud, parity %2, %3 stop bit%4")
            .arg(baud)
            .arg(parityNames().value(parity))
            .arg(stopBits)
            .arg(stopBits == 1 ? QString() : QStringLiteral("s"));
    }
    QJsonObject json() const
    {
        return {{"baud", baud}, {"parity", parityNames().value(parity)}, {"stop_bits", stopBits}};
    }
    QString arguments(const QString &port) const
    {
        return QStringLiteral("--serial %1 --baud %2 --parity %3 --stop-bits %4")
            .arg(port)
            .arg(baud)
            .arg(parityNames().value(parity))
            .arg(stopBits);
    }
};

// Order is baud outermost, then parity, then stop bits, so the first entry is the first baud rate
// with parity none and 1 stop bit. The count is baud rates × 3 parities × 2; with 5 baud rates
// that gives 30 tries.
QList<LineSetting> allSettings()
{
    QList<LineSetting> out;
    for (const QString &baud : kr::lists::baudRates())
        for (int parity = 0; parity < parityNames().size(); ++parity)
            for (int stop : StopBitCounts)
                out.append({baud.toInt(), parity, stop});
    return out;
}

QJsonArray settingsJson(const QList<LineSetting> &settings)
{
    QJsonArray out;
    for (const LineSetting &s : settings)
        out.append(s.json());
    return out;
}

} // namespace

int findGatewayTries()
{
    return int(allSettings().size());
}

QString findGatewayBoundText()
{
    const int tries = findGatewayTries();
    // Example: with 30 tries at the default 300 ms, the last field reads "9.0 s". The second line
    // is indented to sit under the option's text in --help.
    return QStringLiteral("%1 settings (%2 baud rates x %3 parities x 2 stop-bit counts),\n"
                          "                       waiting at most MS (default %4) for each: %5 s at most,")
        .arg(tries)
        .arg(kr::lists::baudRates().size())
        .arg(parityNames().size())
        .arg(FindGatewayDefaultWaitMs)
        .arg(double(tries) * FindGatewayDefaultWaitMs / 1000.0, 0, 'f', 1);
}

int runFindGateway(const Options &o, const Connect &)
{
    requireArguments(o, 0, "--serial PATH find-gateway [--wait MS]");
    // --wait is taken only within 10..10000 ms; without it each try waits the default.
    const int waitMs = o.wait ? parseNumberIn(QStringLiteral("--wait"), *o.wait, 10, 10000) : FindGatewayDefaultWaitMs;
    const QList<LineSetting> settings = allSettings();

    // One session whose port is opened again at each setting; its answers
    // are waited for briefly while searching.
    Options first = o;
    first.baud = settings.first().baud;
    first.parity = settings.first().parity;
    first.stopBits = settings.first().stopBits;
    first.timeoutMs = waitMs;
    Session session(first);
    kr::GatewayClient &g = session.gateway();

    const bool progress = errorIsTerminal();
    QElapsedTimer clock;
    clock.start();
    QList<LineSetting> answered, garbled;
    QStringList notOpened;
    for (qsizetype k = 0; k < settings.size(); ++k) {
        const LineSetting &s = settings[k];
        if (progress)
            printError(QStringLiteral("\r%1 of %2: %3   ").arg(k + 1).arg(settings.size()).arg(s.text()));
        // Opening the port counts against the try's wait, so that the bound
        // --help states holds.
        QElapsedTimer tryClock;
        tryClock.start();
        if (k > 0) {
            try {
                session.reopenSerial(s.baud, s.parity, s.stopBits);
            } catch (const kr::SessionFailure &f) {
                // Only a port that fails to open is recorded and skipped; any other session
                // failure ends the search.
                if (f.kind() != kr::FailureKind::LinkFailed)
                    throw;
                notOpened << QStringLiteral("%1: %2").arg(s.text(), f.message());
                continue;
            }
        }
        // The open time is taken from this try's wait, with at least 1 ms left. Example: a 300 ms
        // wait and a 120 ms open leave 180 ms for the answer.
        g.exchanger().setTimeoutMs(int(std::max<qint64>(1, waitMs - tryClock.elapsed())));
        try {
            // Any count that decodes shows the line is understood; the value itself is not used.
            g.channelCount();
            answered << s;
        } catch (const kr::SessionFailure &f) {
            switch (f.kind()) {
            case kr::FailureKind::Refused: // the gateway's own refusal: it understood the line
                answered << s;
                break;
            case kr::FailureKind::Undecodable:
                garbled << s;
                break;
            // Silence just leaves the setting out of every list.
            case kr::FailureKind::NoAnswer:
                break;
            default:
                throw; // the port went away, or a signal
            }
        }
    }
    if (progress)
        clearProgressLine();
    const qint64 elapsedMs = clock.elapsed();

    // Which of the settings that answered is the gateway's own.
    std::optional<LineSetting> reported, use;
    QString reportProblem;
    QStringList notes;
    if (!answered.isEmpty()) {
        const LineSetting &a = answered.first();
        // The port is left at the last setting tried, so it is reopened at the first that
        // answered, and the normal --timeout applies to this query.
        session.reopenSerial(a.baud, a.parity, a.stopBits);
        g.exchanger().setTimeoutMs(o.timeoutMs);
        try {
            const SystemParameters p = g.systemParameters();
            // The gateway reports baud as an index into the baud list and stop bits as 0 or 1.
            // Example: baud index i becomes baudRates()[i] as a number, and stop-bit index 1
            // becomes 2 stop bits.
            reported = LineSetting{kr::lists::baudRates().value(p.baud).toInt(), p.parity, p.stopBits + 1};
        } catch (const kr::SessionFailure &f) {
            // A lost link or an interruption ends the command. Any other failure is kept as a
            // note, and the first answered setting is used.
            if (f.kind() == kr::FailureKind::LinkLost || f.kind() == kr::FailureKind::Interrupted)
                throw;
            reportProblem = f.message();
        }
        // The gateway's own report wins only when that exact setting also answered here.
        use = reported && answered.contains(*reported) ? *reported : a;
        if (reported && !answered.contains(*reported))
            notes << QStringLiteral("the gateway reports %1, which did not answer here: %2 is what answered")
                         .arg(reported->text(), a.text());
        if (!reported)
            notes << QStringLiteral("the gateway's own RS485 settings could not be read (%1): %2 is the first that answered")
                         .arg(reportProblem, a.text());
        // One note per baud rate where parity none and even both answered with the same stop bits.
        // The check on the joined notes keeps a second stop-bit count at that baud from adding the
        // note again.
        for (const LineSetting &s : answered)
            if (s.parity == 0 && answered.contains(LineSetting{s.baud, 2, s.stopBits})
                && !notes.join(QLatin1Char('\n')).contains(QStringLiteral("at %1 baud,").arg(s.baud))) {
                notes << QStringLiteral("at %1 baud, even parity and none both answered: on a pseudo-terminal even parity "
                                        "cannot be told from none (Linux clears the parity flag there), so the gateway's "
                                        "own report decides")
                             .arg(s.baud);
            }
    }
    // The trace error is read only after the last exchange. It is raised after the results are
    // printed, so they still appear.
    const QString traceError = session.traceError();

    // Absent report or choice appear as JSON null, not as missing keys.
    if (o.json) {
        printJson(QJsonObject{{"port", o.serialPort},
                              {"tries", int(settings.size())},
                              {"wait_ms", waitMs},
                              {"elapsed_ms", elapsedMs},
                              {"answered", settingsJson(answered)},
                              {"garbled", settingsJson(garbled)},
                              {"not_opened", QJsonArray::fromStringList(notOpened)},
                              {"gateway_reports", reported ? QJsonValue(reported->json()) : QJsonValue::Null},
                              {"use", use ? QJsonValue(QJsonObject{{"baud", use->baud},
                                                                   {"parity", parityNames().value(use->parity)},
                                                                   {"stop_bits", use->stopBits},
                                                                   {"arguments", use->arguments(o.serialPort)}})
                                          : QJsonValue::Null},
                              {"notes", QJsonArray::fromStringList(notes)}});
    } else {
        QString out = QStringLiteral("tried %1 line settings on %2, waiting at most %3 ms for each: %4 s\n")
                          .arg(settings.size())
                          .arg(o.serialPort)
                          .arg(waitMs)
                          .arg(double(elapsedMs) / 1000.0, 0, 'f', 1);
        for (const LineSetting &s : answered)
            out += QStringLiteral("answered:        %1\n").arg(s.text());
        for (const LineSetting &s : garbled)
            out += QStringLiteral("garbled answer:  %1\n").arg(s.text());
        for (const QString &n : notOpened)
            out += QStringLiteral("not opened:      %1\n").arg(n);
        if (reported)
            out += QStringLiteral("the gateway reports its RS485 settings as %1\n").arg(reported->text());
        for (const QString &n : notes)
            out += QStringLiteral("note: %1\n").arg(n);
        if (use)
            out += QStringLiteral("use: %1\n").arg(use->arguments(o.serialPort));
        printOut(out);
    }
    // A trace-file error ends with exit status 2 even when a setting to use was found.
    if (!traceError.isEmpty())
        throw Failure(ExitUsage, QStringLiteral("--trace: %1: %2").arg(o.traceFile, traceError));
    // No setting to use means nothing answered; the message also counts garbled answers.
    if (use)
        return ExitDone;
    printError(QStringLiteral("kr400m-cli: no gateway answered on %1 at any of the %2 line settings%3\n")
                   .arg(o.serialPort)
                   .arg(settings.size())
                   .arg(garbled.isEmpty() ? QString()
                                          : QStringLiteral(" (%1 got an answer that does not decode)").arg(garbled.size())));
    return ExitNoAnswer;
}

} // namespace kr::cli
