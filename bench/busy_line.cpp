// A busy RS485 line: a master polls and a block passes every 150 ms for 10 s,
// on a pseudo-terminal that the window's serial port has open. Prints how
// long the window takes to answer while the stream lasts (the longest delay
// of a probe posted to it every 10 ms, as a click would be) and how long
// after the stream it answers again (from the last block's arrival, its last
// byte plus the 100 ms gap that ends it, to the window having read every
// block). Beside them, the same run with each block held 300 ms from the
// moment its handling starts, as each block with its own wait would be: the
// baseline.
#include "boxrecorder.h"
#include "exchangetracker.h"
#include "form1.h"
#include "guard.h"
#include "ptypair.h"
#include "serialport.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Figures {
    int blocks = 0, read = 0;
    double longestDelay = 0; // s
    double answersAfter = 0; // s
};

// The window's handler, or the baseline's: the same capture and display,
// with the hold counted from the moment the handler starts.
Figures stream(TForm1 &form, PtyPair &pty, bool baseline, int periodMs, int durationMs)
{
    QObject::disconnect(form.Comm1, &kr::SerialPort::receiveData, nullptr, nullptr);
    Figures f;
    Clock::time_point lastRead;
    QObject::connect(form.Comm1, &kr::SerialPort::receiveData, &form, [&](const QByteArray &block) {
        kr::runGuarded([&] {
            if (baseline)
                form.exchange->Comm1ReceiveData(block, Clock::now());
            else
                form.Comm1ReceiveData(block);
        });
        ++f.read;
        lastRead = Clock::now();
    });

    f.blocks = (durationMs - 1) / periodMs + 1; // one at the start and one every period within the duration
    std::atomic<bool> streaming{true};
    std::atomic<qint64> longestNs{0};
    Clock::time_point lastWrite;
    const Clock::time_point start = Clock::now();
    std::thread peer([&] {
        for (int i = 0; i < f.blocks; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(periodMs * i));
            const QByteArray poll = QStringLiteral("QQQ#POLL%1#").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
            (void)!::write(pty.masterFd(), poll.constData(), size_t(poll.size()));
        }
        lastWrite = Clock::now();
        // The stream lasts until its last block has arrived.
        std::this_thread::sleep_for(std::chrono::milliseconds(kr::SerialPort::ReadIntervalMs));
        streaming = false;
    });
    std::thread prober([&] {
        while (streaming) {
            const Clock::time_point posted = Clock::now();
            QMetaObject::invokeMethod(
                &form,
                [&longestNs, posted] {
                    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - posted).count();
                    qint64 seen = longestNs.load();
                    while (ns > seen && !longestNs.compare_exchange_weak(seen, ns)) {
                    }
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    while (f.read < f.blocks && Clock::now() - start < std::chrono::milliseconds(durationMs * 4))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    peer.join();
    prober.join();
    QCoreApplication::processEvents(); // the last probes
    f.longestDelay = double(longestNs.load()) / 1e9;
    f.answersAfter = seconds(lastRead - (lastWrite + std::chrono::milliseconds(kr::SerialPort::ReadIntervalMs)));
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int durationMs = argc > 1 ? std::max(1000, atoi(argv[1]) * 1000) : 10000;
    const int periodMs = 150;
    BoxRecorder boxes;
    TForm1 form;
    PtyPair pty;
    form.Comm1->open({pty.slavePath(), 115200, 0});
    form.exchange->AwaitReply(kr::Reply::None, kr::Notice::Silent);

    const Figures mended = stream(form, pty, false, periodMs, durationMs);
    const Figures old = stream(form, pty, true, periodMs, durationMs);
    if (mended.read != mended.blocks || old.read != old.blocks) {
        std::printf("busy line: blocks lost (%d of %d, baseline %d of %d)\n", mended.read, mended.blocks, old.read,
                    old.blocks);
        return 1;
    }
    std::printf("busy RS485 line: a block every %d ms for %d s (%d blocks), pseudo-terminal\n", periodMs,
                durationMs / 1000, mended.blocks);
    std::printf("  %-40s %-26s %s\n", "", "longest answer delay", "answers again after the stream");
    std::printf("  %-40s %6.3f s %19s %6.3f s\n", "kr400m (300 ms hold from arrival)", mended.longestDelay, "",
                mended.answersAfter);
    std::printf("  %-40s %6.3f s %19s %6.3f s\n", "baseline (300 ms hold from handling)", old.longestDelay, "",
                old.answersAfter);
    return 0;
}
