#pragma once
// Runs the built kr400m-cli as a separate process for the command-line
// tests, with the link options that reach a SimProcess over its
// pseudo-terminal or its TCP listener, and reads back what the simulator
// logged for a run: the requests by their notes, the replies they got.
#include "simprocess.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace clisim {

enum class Link { Serial, Tcp };

inline const char *linkName(Link link)
{
    return link == Link::Serial ? "serial" : "tcp";
}

// The simulator's log name for a link of this kind ("pty", "tcp1", ...).
inline QString logKind(Link link)
{
    return link == Link::Serial ? QStringLiteral("pty") : QStringLiteral("tcp");
}

inline QStringList linkArgs(e2e::SimProcess &sim, Link link)
{
    if (link == Link::Serial)
        return {QStringLiteral("--serial"), sim.serialPath()};
    return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.port())};
}

struct CliRun {
    int exitCode = -1; // -1: crashed, or still running after the wait
    QByteArray out;
    QByteArray err;
    QStringList args;

    QString errText() const { return QString::fromUtf8(err); }
    QString outText() const { return QString::fromUtf8(out); }
    // For failure messages.
    QString describe() const
    {
        return QStringLiteral("kr400m-cli %1\nexit %2\nstdout: %3\nstderr: %4")
            .arg(args.join(QLatin1Char(' ')))
            .arg(exitCode)
            .arg(outText(), errText());
    }
    // Standard output as one JSON object; null when it is anything else.
    QJsonObject json(QString *error = nullptr) const
    {
        QJsonParseError e{};
        const QJsonDocument d = QJsonDocument::fromJson(out, &e);
        if (error)
            *error = e.error == QJsonParseError::NoError && d.isObject() ? QString() : e.errorString();
        return d.object();
    }
};

// Runs kr400m-cli with args and waits for it, processing events meanwhile so
// that the simulator's log keeps being read. With errorFile, standard error
// goes there (a terminal, for instance) instead of into the result.
inline CliRun runCli(const QStringList &args, int waitMs = 20000, const QString &errorFile = {})
{
    CliRun run;
    run.args = args;
#ifdef KR_CLI_EXECUTABLE
    QProcess p;
    p.setProgram(QStringLiteral(KR_CLI_EXECUTABLE));
    p.setArguments(args);
    if (!errorFile.isEmpty())
        p.setStandardErrorFile(errorFile, QIODevice::Append);
    p.start();
    if (!p.waitForStarted(5000))
        return run;
    (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, waitMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
    } else if (p.exitStatus() == QProcess::NormalExit) {
        run.exitCode = p.exitCode();
    }
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
#endif
    return run;
}

// Index of the first request logged at or after `from` on a link of this
// kind whose note begins with `note` ("query", "channel 3: HART command 0"),
// or -1.
inline int findRequest(e2e::SimProcess &sim, Link link, const QString &note, int from)
{
    const QList<e2e::LogEntry> &all = sim.entries();
    for (int i = from; i < all.size(); ++i) {
        const e2e::LogEntry &e = all[i];
        if (e.direction == QLatin1String("rx") && e.link.startsWith(logKind(link)) && e.text.startsWith(note))
            return i;
    }
    return -1;
}

// The requests logged at or after `from` on links of this kind, in order;
// the settings of the test's side connection left out (its log lines may
// be read only after a mark).
inline QList<QByteArray> requestsSince(e2e::SimProcess &sim, Link link, int from)
{
    QList<QByteArray> out;
    const QList<e2e::LogEntry> &all = sim.entries();
    for (int i = from; i < all.size(); ++i)
        if (all[i].direction == QLatin1String("rx") && all[i].link.startsWith(logKind(link))
            && !all[i].text.startsWith(QLatin1String("setting")))
            out.append(all[i].bytes);
    return out;
}

// Whether anything reached the simulator at or after `from`: a request, or
// a TCP connection.
inline bool anythingSince(e2e::SimProcess &sim, int from, QString *what)
{
    const QList<e2e::LogEntry> &all = sim.entries();
    for (int i = from; i < all.size(); ++i) {
        const e2e::LogEntry &e = all[i];
        if (e.direction == QLatin1String("rx") || e.text.startsWith(QLatin1String("connected"))) {
            *what = QStringLiteral("%1 %2 %3 %4").arg(e.link, e.direction, QString::fromLatin1(e.bytes.toHex(' ')), e.text);
            return true;
        }
    }
    return false;
}

// Sends settings on the simulator's side connection in one block (the
// gateway answers them one by one) and returns whether every one was taken:
// "QQS#ADR:017#" is answered "QQS#OK ADR:017#".
inline bool setGateway(e2e::SimProcess &sim, const QList<QByteArray> &settings, QByteArray *got = nullptr)
{
    QByteArray all, expected;
    for (const QByteArray &s : settings) {
        all += s;
        expected += "QQS#OK " + s.mid(4);
    }
    const QByteArray reply = sim.ask(all);
    if (got)
        *got = reply;
    return reply == expected;
}

// "01 66 55 01", as the program prints bytes.
inline QString spacedHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

inline std::uint8_t xorOf(const QByteArray &bytes)
{
    std::uint8_t x = 0;
    for (char c : bytes)
        x ^= std::uint8_t(c);
    return x;
}

// A HART reply as the simulator sent it: preambles, delimiter, address,
// command, byte count, response code, device status, data, checksum.
struct LoggedFrame {
    bool ok = false;
    int preambles = 0;
    std::uint8_t delimiter = 0;
    QByteArray address;
    std::uint8_t command = 0;
    int byteCount = 0;
    std::uint8_t responseCode = 0;
    std::uint8_t deviceStatus = 0;
    QByteArray payload; // after response code and device status
};

inline LoggedFrame parseLoggedFrame(const QByteArray &reply)
{
    LoggedFrame f;
    int i = 0;
    while (i < reply.size() && std::uint8_t(reply[i]) == 0xFF)
        ++i;
    f.preambles = i;
    if (i >= reply.size())
        return f;
    f.delimiter = std::uint8_t(reply[i]);
    const int addressSize = (f.delimiter & 0x80) ? 5 : 1;
    if (reply.size() < i + 1 + addressSize + 2)
        return f;
    f.address = reply.mid(i + 1, addressSize);
    f.command = std::uint8_t(reply[i + 1 + addressSize]);
    f.byteCount = std::uint8_t(reply[i + 2 + addressSize]);
    const int dataAt = i + 3 + addressSize;
    if (reply.size() != dataAt + f.byteCount + 1 || f.byteCount < 2)
        return f;
    f.responseCode = std::uint8_t(reply[dataAt]);
    f.deviceStatus = std::uint8_t(reply[dataAt + 1]);
    f.payload = reply.mid(dataAt + 2, f.byteCount - 2);
    f.ok = xorOf(reply.mid(i, dataAt + f.byteCount - i)) == std::uint8_t(reply[dataAt + f.byteCount]);
    return f;
}

} // namespace clisim

Q_DECLARE_METATYPE(clisim::Link)
