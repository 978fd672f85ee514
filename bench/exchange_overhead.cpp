// Measures our own overhead per exchange: the time from the last byte of a
// reply leaving the peer to the receive box showing it, less the waits the
// behaviour prescribes (100 ms line gap and 300 ms hold on the serial link,
// 500 ms hold on TCP). Prints the median and the maximum over the runs.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "form1.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "serialport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double median = 0, max = 0;
};

Figures summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// Runs one exchange and returns the milliseconds from the peer's write to the
// receive box changing, or a negative value when nothing came.
template <class Write>
double oneExchange(TForm1 &form, QElapsedTimer &clock, Write write, const QByteArray &reply)
{
    form.Memo10->clear();
    qint64 shownAt = -1;
    auto c = QObject::connect(form.Memo10, &QPlainTextEdit::textChanged, [&] {
        if (shownAt < 0 && !form.Memo10->toPlainText().isEmpty())
            shownAt = clock.nsecsElapsed();
    });
    form.exchange->AwaitReply(kr::Reply::None, kr::Notice::Silent);
    write(reply);
    const qint64 sentAt = clock.nsecsElapsed();
    QElapsedTimer wait;
    wait.start();
    while (shownAt < 0 && wait.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QObject::disconnect(c);
    return shownAt < 0 ? -1.0 : double(shownAt - sentAt) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    BoxRecorder boxes;
    TForm1 form;
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply("QQQ#MD:0C1:001BA:300#");

    PtyPair pty;
    form.Comm1->open({pty.slavePath(), 115200, 0});
    form.ComboBox2->setItemIndex(0);
    std::vector<double> serial;
    for (int i = 0; i < runs; ++i) {
        const double ms = oneExchange(form, clock, [&](const QByteArray &b) { pty.write(b); }, reply);
        if (ms >= 0)
            serial.push_back(ms - 100.0 - 300.0);
    }
    form.Comm1->close();

    LoopbackServer server;
    form.ClientSocket1->setAddress(QStringLiteral("127.0.0.1"));
    form.ClientSocket1->setPort(server.port());
    form.ClientSocket1->setActive(true);
    server.waitForClient();
    QElapsedTimer connectWait;
    connectWait.start();
    while (!form.ClientSocket1->active() && connectWait.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    form.ComboBox2->setItemIndex(1);
    std::vector<double> tcp;
    for (int i = 0; i < runs; ++i) {
        const double ms = oneExchange(form, clock, [&](const QByteArray &b) { server.write(b); }, reply);
        if (ms >= 0)
            tcp.push_back(ms - 500.0);
    }

    if (serial.empty() || tcp.empty()) {
        std::printf("exchange overhead: no replies seen (serial %zu, tcp %zu)\n", serial.size(), tcp.size());
        return 1;
    }
    const Figures s = summarise(serial), t = summarise(tcp);
    std::printf("exchange overhead beyond the prescribed waits, %d exchanges per link\n", runs);
    std::printf("  serial (pseudo-terminal): median %.3f ms, max %.3f ms (%zu replies)\n", s.median, s.max, serial.size());
    std::printf("  tcp (loopback):           median %.3f ms, max %.3f ms (%zu replies)\n", t.median, t.max, tcp.size());
    return 0;
}
