// kr400m-cli watch's schedule: `watch --every 1` of a 32-channel gateway
// over some rounds, and how far apart its rounds start: the period's mean and
// spread, and the drift (how far round k starts from the first plus k
// periods). Beside it, measured in the same run against the same gateway,
// the way a script does it without watch: `kr400m-cli scan`, then `sleep 1`,
// again and again, whose period is a second plus the work and so drifts.
//
// The gateway is kr400m-sim with 32 channels over TCP, each reply sent in two
// blocks 5 ms apart, so that a round holds real work (64 exchanges of at
// least 5 ms). A round's start is read from the simulator's own log: the
// time (to the millisecond) at which channel 1's command 3 request arrived.
// The first round is left out of both: watch identifies each instrument in
// it first, so its command 3 comes a few milliseconds later than in the
// others. The simulator's log is read as it comes, so it never waits on its
// pipe.
//   bench_watch [ROUNDS]     (default 30 rounds of each)
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The simulator as a process whose log lines are taken as they come.
class Sim {
public:
    Sim()
    {
        process_.setProgram(QStringLiteral(KR_SIM_EXECUTABLE));
        process_.setArguments({QStringLiteral("--no-serial"), QStringLiteral("--channels"), QStringLiteral("32"),
                               QStringLiteral("--split-ms"), QStringLiteral("5"), QStringLiteral("--listen"),
                               QStringLiteral("127.0.0.1:0")});
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { pull(); });
        process_.start();
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, [&] {
            if (port_)
                loop.quit();
        });
        if (!port_)
            loop.exec();
    }
    ~Sim()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }
    // Milliseconds since midnight of each request of channel 1's command 3 logged from now on.
    void mark() { starts_.clear(); }
    const std::vector<qint64> &starts() const { return starts_; }

private:
    void pull()
    {
        pending_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            if (line.startsWith(QLatin1String("tcp: ")))
                port_ = quint16(line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).toUInt());
            else if (line.endsWith(QLatin1String("(channel 1: HART command 3)")) && line.contains(QLatin1String(" rx ")))
                starts_.push_back(QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz")).msecsSinceStartOfDay());
        }
    }

    QProcess process_;
    QByteArray pending_;
    quint16 port_ = 0;
    std::vector<qint64> starts_;
};

// Runs kr400m-cli to its end while the event loop goes on (the simulator's
// log keeps being read); its exit status.
int runCli(const QStringList &args)
{
    QProcess p;
    p.setProgram(QStringLiteral(KR_CLI_EXECUTABLE));
    p.setArguments(args);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.start();
    loop.exec();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(const char *label, const std::vector<qint64> &starts, double periodMs)
{
    if (starts.size() < 3) {
        std::printf("  %-26s too few rounds logged (%zu)\n", label, starts.size());
        return;
    }
    std::vector<double> intervals;
    for (size_t k = 1; k < starts.size(); ++k)
        intervals.push_back(double(starts[k] - starts[k - 1]));
    double mean = 0;
    for (double v : intervals)
        mean += v;
    mean /= double(intervals.size());
    double variance = 0;
    for (double v : intervals)
        variance += (v - mean) * (v - mean);
    const double sd = std::sqrt(variance / double(intervals.size() - 1));
    const auto [low, high] = std::minmax_element(intervals.begin(), intervals.end());
    // Round k against the first plus k periods.
    double worst = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        const double drift = double(starts[k] - starts[0]) - double(k) * periodMs;
        if (std::abs(drift) > std::abs(worst))
            worst = drift;
    }
    const double last = double(starts.back() - starts.front()) - double(starts.size() - 1) * periodMs;
    std::printf("  %-26s period mean %7.1f ms, sd %5.1f ms, min %4.0f, max %4.0f; drift after %zu periods %+7.0f ms "
                "(largest %+.0f)\n",
                label, mean, sd, *low, *high, starts.size() - 1, last, worst);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(4, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    Sim sim;
    if (!sim.port()) {
        std::fprintf(stderr, "bench_watch: the simulator did not start\n");
        return 1;
    }
    const QStringList link{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.port())};
    std::printf("kr400m-cli watch --every 1, 32 channels over TCP (64 exchanges a round, each reply 5 ms in coming), "
                "%d rounds; round starts from the second on, as the simulator logged them\n",
                rounds);

    sim.mark();
    const int watchStatus = runCli(link + QStringList{QStringLiteral("watch"), QStringLiteral("--every"), QStringLiteral("1"),
                                                      QStringLiteral("--count"), QString::number(rounds)});
    pause(200); // the log's last lines
    std::vector<qint64> watched = sim.starts();

    sim.mark();
    int scanStatus = 0;
    for (int k = 0; k < rounds; ++k) {
        scanStatus |= runCli(link + QStringList{QStringLiteral("scan")});
        pause(1000);
    }
    std::vector<qint64> looped = sim.starts();
    for (std::vector<qint64> *v : {&watched, &looped})
        if (!v->empty())
            v->erase(v->begin());

    report("watch --every 1", watched, 1000);
    report("baseline: scan; sleep 1", looped, 1000);
    if (watchStatus != 0 || scanStatus != 0)
        std::printf("  (exit statuses: watch %d, scan %d: not every channel answered)\n", watchStatus, scanStatus);
    return 0;
}
