// kr400m-cli's figures: the time of `scan` (tags, loop current and status
// included) on a 32-channel gateway over each link, of `info CH` for a HART
// 7 and a HART 5 instrument over TCP, the program's own time per exchange,
// each beside a `channels` run (one exchange) measured in turn with it, and
// the start-up time and resident memory of `channels` beside a bare
// QCoreApplication program. The goals are printed beside the figures; they
// are not checked.
//
// The gateway is the simulator's own code (kr_sim: the same gateway, the
// same pseudo-terminal and TCP endpoints as kr400m-sim) run in this process,
// so that its log lines can be timed to the nanosecond: a request is logged
// the moment it is whole, its reply the moment before it is written. The
// program's own time per exchange is then the time from one reply written to
// the next request whole, which holds the link's delivery both ways, the
// program's reading, completion test and decoding, and the making of the
// next request. Each run of the program is a child process; its end is seen
// through a pidfd while this process goes on answering, and wait4() gives
// its peak resident memory.
//   bench_cli [RUNS]     (default 7 runs of each measurement)
#include "gateway.h"
#include "ptyendpoint.h"
#include "simlog.h"
#include "tcpendpoint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

QElapsedTimer clock_;

// Request and reply moments as the gateway logs them, per link.
struct Moment {
    bool request;
    qint64 ns;
};
std::vector<Moment> moments;

void logSink(const QString &line)
{
    // "12:34:56.789 tcp1 rx [..." : the link, then the direction.
    const qint64 now = clock_.nsecsElapsed();
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() > 3 && (parts[2] == QLatin1String("rx") || parts[2] == QLatin1String("tx")))
        moments.push_back({parts[2] == QLatin1String("rx"), now});
}

struct Run {
    bool ok = false;
    int exitCode = -1;
    double ms = 0;      // process start to end
    long maxRssKb = 0;  // peak resident memory
};

// Starts program with args, keeps the event loop going until it ends.
Run runProgram(const QString &program, const QStringList &args)
{
    std::vector<QByteArray> store{QFile::encodeName(program)};
    for (const QString &a : args)
        store.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t pid = 0;
    const qint64 start = clock_.nsecsElapsed();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    qint64 end = 0;
    if (pidfd >= 0) {
        QEventLoop loop;
        QSocketNotifier ended(pidfd, QSocketNotifier::Read);
        QObject::connect(&ended, &QSocketNotifier::activated, &loop, [&] {
            end = clock_.nsecsElapsed();
            loop.quit();
        });
        loop.exec();
        ::close(pidfd);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    if (end == 0)
        end = clock_.nsecsElapsed();
    run.ok = WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ms = double(end - start) / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

struct ScanFigures {
    std::vector<double> scanMs, channelsMs, ownMs, answerMs;
    int failed = 0;
    int exchanges = 0; // per scan
};

// Runs the command `runs` times over the link, and channels as many times;
// the exchanges' own and answer times come from the gateway's log moments.
ScanFigures measureScans(const QString &cli, const QStringList &link, int runs, const QStringList &command = {"scan"})
{
    ScanFigures f;
    for (int i = 0; i < runs; ++i) {
        moments.clear();
        const Run r = runProgram(cli, link + command);
        if (!r.ok || r.exitCode != 0) {
            ++f.failed;
            continue;
        }
        f.scanMs.push_back(r.ms);
        int exchanges = 0;
        for (std::size_t k = 0; k + 1 < moments.size(); ++k) {
            if (moments[k].request && !moments[k + 1].request) {
                f.answerMs.push_back(double(moments[k + 1].ns - moments[k].ns) / 1e6);
                ++exchanges;
            } else if (!moments[k].request && moments[k + 1].request) {
                f.ownMs.push_back(double(moments[k + 1].ns - moments[k].ns) / 1e6);
            }
        }
        f.exchanges = exchanges;
        const Run c = runProgram(cli, link + QStringList{"channels"});
        if (c.ok && c.exitCode == 0)
            f.channelsMs.push_back(c.ms);
    }
    return f;
}

void printScan(const char *name, const ScanFigures &f, int runs, const char *command = "scan", const char *goal = "0.5 s")
{
    std::printf("  %-7s %-6s %7.1f ms (median of %zu; max %.1f ms; goal under %s), %d exchanges; one `channels` run: "
                "%.1f ms\n",
                name, command, median(f.scanMs), f.scanMs.size(), maximum(f.scanMs), goal, f.exchanges,
                median(f.channelsMs));
    std::printf("          own time per exchange: median %.3f ms, max %.3f ms (goal under 2 ms); the gateway's answer: "
                "median %.3f ms%s\n",
                median(f.ownMs), maximum(f.ownMs), median(f.answerMs),
                f.failed ? qPrintable(QStringLiteral("  (%1 of %2 runs failed)").arg(f.failed).arg(runs)) : "");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    clock_.start();
    const QString cli = QStringLiteral(KR_CLI_EXECUTABLE);
    const QString bare = QStringLiteral(KR_BARE_CORE_EXECUTABLE);

    kr::sim::SimLog log(logSink);
    kr::sim::Gateway gateway(32);
    kr::sim::PtyEndpoint pty(gateway, {}, log);
    kr::sim::TcpEndpoint tcp(gateway, {}, log);
    QString error;
    if (!pty.open(&error) || !tcp.listen(QHostAddress(QHostAddress::LocalHost), 0, &error)) {
        std::printf("bench_cli: %s\n", qPrintable(error));
        return 1;
    }
    const QStringList overTcp{"--tcp", QStringLiteral("127.0.0.1:%1").arg(tcp.port())};
    const QStringList overSerial{"--serial", pty.slavePath()};

    std::printf("kr400m-cli against a 32-channel gateway (the simulator's code, in this process)\n");
    const ScanFigures t = measureScans(cli, overTcp, runs);
    printScan("tcp", t, runs);
    const ScanFigures s = measureScans(cli, overSerial, runs);
    printScan("serial", s, runs);
    // One instrument, all of it: channel 2 speaks HART 7 (13 commands),
    // channel 3 HART 5 (10).
    const ScanFigures info7 = measureScans(cli, overTcp, runs, {"info", "2"});
    printScan("tcp", info7, runs, "info 2", "0.1 s");
    const ScanFigures info5 = measureScans(cli, overTcp, runs, {"info", "3"});
    printScan("tcp", info5, runs, "info 3", "0.1 s");

    // Start-up and resident memory: the whole run of `channels` over TCP,
    // and of a bare QCoreApplication, taking turns.
    std::vector<double> cliMs, bareMs, cliKb, bareKb;
    for (int i = 0; i < 2 * runs + 1; ++i) {
        const Run c = runProgram(cli, overTcp + QStringList{"channels"});
        const Run b = runProgram(bare, {});
        if (c.ok && c.exitCode == 0) {
            cliMs.push_back(c.ms);
            cliKb.push_back(double(c.maxRssKb));
        }
        if (b.ok && b.exitCode == 0) {
            bareMs.push_back(b.ms);
            bareKb.push_back(double(b.maxRssKb));
        }
    }
    std::printf("start-up to exit, median of %zu runs, and peak resident memory\n", cliMs.size());
    std::printf("  kr400m-cli channels (tcp) %6.1f ms, %5.1f MB\n", median(cliMs), median(cliKb) / 1024);
    std::printf("  bare QCoreApplication     %6.1f ms, %5.1f MB   (ratio %.2fx time, %.2fx memory)\n", median(bareMs),
                median(bareKb) / 1024, median(cliMs) / std::max(0.001, median(bareMs)),
                median(cliKb) / std::max(1.0, median(bareKb)));
    return 0;
}
