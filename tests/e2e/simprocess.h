#pragma once
// The built kr400m-sim as a separate process for the end-to-end tests: it is
// started on a free loopback port, its printed pseudo-terminal and port are
// read back, and its log (one line per request and per reply block) is parsed
// so that a test can ask what reached the gateway on which link and what it
// answered. A side connection of the test's own sets the gateway's state
// before a case, without the window.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace e2e {

struct LogEntry {
    QString link;       // "pty", "tcp1", ...
    QString direction;  // "rx", "tx" or "--" for an event
    QByteArray bytes;   // rx/tx: the bytes as logged in hexadecimal
    QString text;       // the note of an rx line, or the event's text
};

class SimProcess {
public:
    explicit SimProcess(const QStringList &args) : args_(args)
    {
#ifdef KR_SIM_EXECUTABLE
        process_.setProgram(QStringLiteral(KR_SIM_EXECUTABLE));
#endif
        process_.setArguments(QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        // The banner ends with the gateway line.
        (void)QTest::qWaitFor([this] { pull(); return !gatewayLine_.isEmpty() || process_.state() == QProcess::NotRunning; }, 5000);
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool isReady() const { return !serialPath_.isEmpty() && port_ != 0 && !gatewayLine_.isEmpty(); }
    QString serialPath() const { return serialPath_; }
    quint16 port() const { return port_; }
    QString gatewayLine() const { return gatewayLine_; }
    QStringList arguments() const { return args_; }
    bool isRunning() const { return process_.state() == QProcess::Running; }

    // Reads what the simulator printed since the last call.
    void pull()
    {
        pending_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            parse(line);
        }
    }
    const QList<LogEntry> &entries()
    {
        pull();
        return entries_;
    }
    // The position from which later waits look.
    int mark() { return int(entries().size()); }

    // Index of the first request at or after `from` with exactly these bytes,
    // received on a link of the given kind ("pty" or "tcp"; the side
    // connection never counts), or -1 when none came within `ms`.
    int waitRequest(const QString &kind, const QByteArray &bytes, int from, int ms = 3000)
    {
        int found = -1;
        (void)QTest::qWaitFor([&] {
            const QList<LogEntry> &all = entries();
            for (int i = from; i < all.size() && found < 0; ++i) {
                const LogEntry &e = all[i];
                if (e.direction == QLatin1String("rx") && e.bytes == bytes && isKind(e.link, kind))
                    found = i;
            }
            return found >= 0;
        }, ms);
        return found;
    }
    // Whether any request with these bytes came at or after `from`, on any link.
    bool anyRequest(const QByteArray &bytes, int from)
    {
        const QList<LogEntry> &all = entries();
        for (int i = from; i < all.size(); ++i)
            if (all[i].direction == QLatin1String("rx") && all[i].bytes == bytes)
                return true;
        return false;
    }
    // The reply blocks that followed the request at `rxIndex` on its link,
    // up to the link's next request; waits until `blocks` of them are logged.
    QList<QByteArray> replyBlocks(int rxIndex, int blocks = 1, int ms = 3000)
    {
        QList<QByteArray> out;
        (void)QTest::qWaitFor([&] {
            out.clear();
            const QList<LogEntry> &all = entries();
            if (rxIndex < 0 || rxIndex >= all.size())
                return false;
            const QString link = all[rxIndex].link;
            for (int i = rxIndex + 1; i < all.size(); ++i) {
                if (all[i].link != link)
                    continue;
                if (all[i].direction == QLatin1String("rx"))
                    break;
                if (all[i].direction == QLatin1String("tx"))
                    out.append(all[i].bytes);
            }
            return out.size() >= blocks;
        }, ms);
        return out;
    }
    QByteArray reply(int rxIndex, int ms = 3000)
    {
        QByteArray whole;
        for (const QByteArray &b : replyBlocks(rxIndex, 1, ms))
            whole += b;
        return whole;
    }
    // The note the simulator gave a request ("query", "setting", "channel 3:
    // HART command 0", "...; silent: no answer").
    QString note(int rxIndex)
    {
        const QList<LogEntry> &all = entries();
        return rxIndex >= 0 && rxIndex < all.size() ? all[rxIndex].text : QString();
    }

    // Sends one request on the test's side connection and returns the reply
    // (empty when none came). Used to put the gateway into a known state.
    QByteArray ask(const QByteArray &request)
    {
        if (!side_) {
            side_ = std::make_unique<QTcpSocket>();
            side_->connectToHost(QHostAddress(QHostAddress::LocalHost), port_);
            if (!side_->waitForConnected(3000))
                return {};
            const QString from = QStringLiteral("connected from 127.0.0.1:%1").arg(side_->localPort());
            (void)QTest::qWaitFor([&] {
                for (const LogEntry &e : entries())
                    if (e.direction == QLatin1String("--") && e.text == from)
                        sideLink_ = e.link;
                return !sideLink_.isEmpty();
            }, 3000);
        }
        side_->write(request);
        side_->flush();
        QByteArray got;
        if (!side_->waitForReadyRead(2000))
            return got;
        got += side_->readAll();
        while (side_->waitForReadyRead(100))
            got += side_->readAll();
        return got;
    }

    // Everything logged, for failure messages.
    QString logText()
    {
        QStringList lines;
        for (const LogEntry &e : entries())
            lines << QStringLiteral("%1 %2 [%3] %4").arg(e.link, e.direction, QString::fromLatin1(e.bytes.toHex(' ')), e.text);
        return lines.join(QLatin1Char('\n'));
    }

    // SIGTERM; the exit code, or -1 for a crash or a hang.
    int stop()
    {
        side_.reset();
        if (process_.state() == QProcess::NotRunning)
            return exitCode();
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
            return -1;
        }
        return exitCode();
    }

private:
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }

    bool isKind(const QString &link, const QString &kind) const
    {
        return link.startsWith(kind) && link != sideLink_;
    }

    void parse(const QString &line)
    {
        if (line.startsWith(QLatin1String("serial: "))) {
            serialPath_ = line.mid(8).trimmed();
            return;
        }
        if (line.startsWith(QLatin1String("tcp: "))) {
            port_ = quint16(line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).toUInt());
            return;
        }
        if (line.startsWith(QLatin1String("gateway: "))) {
            gatewayLine_ = line.mid(9).trimmed();
            return;
        }
        // 12:34:56.789 pty rx [51 51 51 23 51 56 23] "QQQ#QV#"  (query)
        // 12:34:56.789 tcp1 -- connected from 127.0.0.1:40000
        static const QRegularExpression bytesLine(
            QStringLiteral(R"re(^\d\d:\d\d:\d\d\.\d\d\d (\S+) (rx|tx) \[([0-9A-F ]*)\] "(.*)"(?:  \((.*)\))?$)re"));
        static const QRegularExpression eventLine(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d\d (\S+) -- (.*)$)"));
        if (const QRegularExpressionMatch m = bytesLine.match(line); m.hasMatch()) {
            entries_.append({m.captured(1), m.captured(2), QByteArray::fromHex(m.captured(3).toLatin1()), m.captured(5)});
        } else if (const QRegularExpressionMatch m = eventLine.match(line); m.hasMatch()) {
            entries_.append({m.captured(1), QStringLiteral("--"), {}, m.captured(2)});
        }
    }

    QStringList args_;
    QProcess process_;
    QByteArray pending_;
    QList<LogEntry> entries_;
    QString serialPath_;
    quint16 port_ = 0;
    QString gatewayLine_;
    std::unique_ptr<QTcpSocket> side_;
    QString sideLink_;
};

// Simulators shared by the cases of one test program, one per argument
// list, started when first needed.
class SimPool {
public:
    SimProcess *get(const QStringList &args)
    {
        for (const auto &s : sims_)
            if (s->arguments() == args)
                return s.get();
        sims_.push_back(std::make_unique<SimProcess>(args));
        return sims_.back().get();
    }
    // Stops every simulator; each must end cleanly on SIGTERM (none crashed
    // on what the cases sent it).
    QStringList stopAll()
    {
        QStringList failed;
        for (const auto &s : sims_) {
            const bool wasRunning = s->isRunning();
            const int code = s->stop();
            if (!wasRunning || code != 0)
                failed << s->arguments().join(QLatin1Char(' ')) + QStringLiteral(": exit %1").arg(code);
        }
        sims_.clear();
        return failed;
    }

private:
    std::vector<std::unique_ptr<SimProcess>> sims_;
};

} // namespace e2e
