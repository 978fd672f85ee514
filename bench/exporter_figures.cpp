// kr400m-exporter's figures, each beside a yardstick measured in the same
// run, with real processes: kr400m-sim gateways on loopback TCP ports, the
// built exporter, and Qt's HTTP client as the scraper.
//   - one probe of a 32-channel gateway (129 exchanges: the channel count,
//     then each instrument's identity, variables, loop current and tag),
//     median of RUNS, beside kr400m-cli scan of the same gateway (65 of
//     those exchanges, identity and variables, without HTTP) and a GET of
//     /metrics (HTTP alone); goal: under 0.5 s;
//   - ten 32-channel gateways probed at once, beside one probed alone
//     (median of RUNS each); goal: under 2x. Twice: with simulators that
//     answer at once, where the work of eleven processes on this machine's
//     cores decides; and with simulators that take 10 ms per answer (their
//     --split-ms), where, as with real gateways, waiting decides;
//   - the exporter (twenty gateways configured) left alone for a few
//     seconds after probing every gateway:
//     CPU time and resident memory, beside a bare QCoreApplication; goal:
//     no CPU, under 20 MB.
// It prints figures; it asserts nothing.
//   bench_exporter [RUNS]     (default 7)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

void waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A process whose standard output announces what the benchmark needs.
std::unique_ptr<QProcess> startAndRead(const QString &program, const QStringList &args, const QByteArray &marker, QByteArray *line)
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(program);
    p->setArguments(args);
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start();
    QByteArray out;
    waitUntil([&] {
        out += p->readAllStandardOutput();
        const int at = out.indexOf(marker);
        return (at >= 0 && out.indexOf('\n', at) > 0) || p->state() == QProcess::NotRunning;
    }, 10000);
    const int at = out.indexOf(marker);
    if (at < 0)
        return nullptr;
    *line = out.mid(at + marker.size(), out.indexOf('\n', at) - at - marker.size()).trimmed();
    return p;
}

struct Sim {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
};

Sim startSim(const QStringList &extra = {})
{
    Sim s;
    QByteArray line;
    s.process = startAndRead(QStringLiteral(KR_SIM_EXECUTABLE),
                             QStringList{QStringLiteral("--no-serial"), QStringLiteral("--channels"), QStringLiteral("32"),
                                         QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + extra,
                             "tcp: ", &line);
    if (s.process)
        s.port = quint16(line.mid(line.lastIndexOf(':') + 1).toUInt());
    // The simulator logs every request; nobody reads it here.
    if (s.process)
        s.process->setStandardOutputFile(QProcess::nullDevice());
    return s;
}

// GETs at once, each on its own client (one client keeps to six connections
// per host); the milliseconds until the last answer, or -1.
double getAll(const QStringList &urls, int *failures)
{
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    std::vector<QNetworkReply *> replies;
    QElapsedTimer clock;
    clock.start();
    for (const QString &url : urls) {
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("X-Prometheus-Scrape-Timeout-Seconds", "10");
        replies.push_back(managers.back()->get(request));
    }
    waitUntil([&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); }); }, 20000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    for (QNetworkReply *r : replies) {
        if (!r->isFinished() || r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200
            || !r->readAll().contains("kr400m_up{gateway=\""))
            ++*failures;
        delete r;
    }
    return ms;
}

long ticksOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    // After "(name)": field 3 on; utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

double rssMb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// CPU time in ms over `seconds`, and resident memory at the end.
std::pair<double, double> idle(qint64 pid, int seconds)
{
    const long before = ticksOf(pid);
    QThread::sleep(seconds);
    const long after = ticksOf(pid);
    return {double(after - before) * 1000.0 / double(sysconf(_SC_CLK_TCK)), rssMb(pid)};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    constexpr int Gateways = 10;
    constexpr int IdleSeconds = 5;

    std::vector<Sim> sims; // 0..9 answer at once, 10..19 after 10 ms
    for (int i = 0; i < 2 * Gateways; ++i) {
        sims.push_back(startSim(i < Gateways ? QStringList{} : QStringList{QStringLiteral("--split-ms"), QStringLiteral("10")}));
        if (!sims.back().port) {
            std::printf("bench_exporter: a simulator did not start\n");
            return 1;
        }
    }
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("exporter.yml")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write("gateways:\n");
    for (int i = 0; i < 2 * Gateways; ++i)
        config.write(QStringLiteral("  - name: g%1\n    tcp: 127.0.0.1:%2\n").arg(i).arg(sims[size_t(i)].port).toUtf8());
    config.close();
    QByteArray listening;
    auto exporter = startAndRead(QStringLiteral(KR_EXPORTER_EXECUTABLE),
                                 {QStringLiteral("--config"), config.fileName(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
                                 "listening on ", &listening);
    if (!exporter) {
        std::printf("bench_exporter: the exporter did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://%1").arg(QString::fromLatin1(listening.split(' ').first()));
    const auto probeUrl = [&](int i) { return QStringLiteral("%1/probe?target=g%2").arg(base).arg(i); };

    int failures = 0;
    // Warm up: every gateway once, so that the idle figures follow real work.
    QStringList everyOne, everySlow;
    for (int i = 0; i < Gateways; ++i) {
        everyOne << probeUrl(i);
        everySlow << probeUrl(Gateways + i);
    }
    getAll(everyOne + everySlow, &failures);

    std::vector<double> probe, metrics, scan, ten, slow, tenSlow;
    const long ticksBefore = ticksOf(exporter->processId());
    for (int r = 0; r < runs; ++r) {
        probe.push_back(getAll({probeUrl(0)}, &failures));
        metrics.push_back(getAll({base + QStringLiteral("/metrics")}, &failures));
        failures -= 1; // /metrics has no kr400m_up: not a failure
        QElapsedTimer t;
        t.start();
        QProcess cli;
        cli.start(QStringLiteral(KR_CLI_EXECUTABLE), {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sims[0].port), QStringLiteral("scan")});
        cli.waitForFinished(20000);
        scan.push_back(double(t.nsecsElapsed()) / 1e6);
        ten.push_back(getAll(everyOne, &failures));
    }
    const double cpuPerProbe = double(ticksOf(exporter->processId()) - ticksBefore) * 1000.0 / double(sysconf(_SC_CLK_TCK))
                               / double(runs * (Gateways + 1));
    for (int r = 0; r < std::min(runs, 3); ++r) {
        slow.push_back(getAll({everySlow.first()}, &failures));
        tenSlow.push_back(getAll(everySlow, &failures));
    }
    std::printf("kr400m-exporter against kr400m-sim gateways of 32 channels over loopback TCP, %d runs each\n", runs);
    std::printf("  one probe (129 exchanges)     %7.1f ms median (max %.1f); goal under 500 ms\n", median(probe),
                *std::max_element(probe.begin(), probe.end()));
    std::printf("    yardsticks: kr400m-cli scan of the same gateway (65 exchanges), process start to end %.1f ms; GET /metrics %.1f ms\n",
                median(scan), median(metrics));
    std::printf("    the exporter's own CPU time per probe: %.1f ms\n", cpuPerProbe);
    std::printf("  %d gateways probed at once    %7.1f ms median, %.2fx one probe alone; goal under 2x\n", Gateways,
                median(ten), median(ten) / median(probe));
    std::printf("    the same with gateways that answer after 10 ms: one %.0f ms, %d at once %.0f ms: %.2fx (median of %zu)\n",
                median(slow), Gateways, median(tenSlow), median(tenSlow) / median(slow), slow.size());

    const auto [cpu, rss] = idle(exporter->processId(), IdleSeconds);
    QByteArray none;
    QProcess bare;
    bare.start(QStringLiteral(KR_BARE_IDLE_EXECUTABLE));
    bare.waitForStarted(5000);
    QThread::msleep(500);
    const auto [bareCpu, bareRss] = idle(bare.processId(), IdleSeconds);
    bare.kill();
    bare.waitForFinished(2000);
    std::printf("  idle, %d s after probing every gateway: CPU %.0f ms, resident %.1f MB; goal no CPU, under 20 MB\n",
                IdleSeconds, cpu, rss);
    std::printf("    yardstick: a bare QCoreApplication in its event loop: CPU %.0f ms, resident %.1f MB\n", bareCpu, bareRss);
    if (failures > 0)
        std::printf("  (%d requests did not get a probe's answer)\n", failures);

    exporter->terminate();
    exporter->waitForFinished(10000);
    for (Sim &s : sims) {
        s.process->terminate();
        s.process->waitForFinished(5000);
    }
    return 0;
}
