// Resident memory of the window before and after 2,000 exchanges on each
// link (a pseudo-terminal and a loopback TCP connection), each exchange a
// query written by the window's button and a different reply decoded into
// its controls. The replies are captured and decoded without the receive
// handlers' fixed holds (see tests/faults/quickreceive.h); the figures are
// the process's own, from /proc/self/statm.
#include "boxrecorder.h"
#include "form1.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "quickreceive.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

namespace {

double residentMb()
{
    return double(ProcessFigures::now().residentKb) / 1024.0;
}

QByteArray reply(int i)
{
    return QStringLiteral("QQQ#MD:%1,C1:%2,BA:%3%4%5,PCBSN:00000000,001#")
        .arg(i % 4)
        .arg(i % 1000, 3, 10, QLatin1Char('0'))
        .arg(i % 6)
        .arg(i % 3)
        .arg(i % 2)
        .toLatin1();
}

// Runs the exchanges; returns how many replies were decoded as sent.
template <class Read, class Write>
int exchanges(TForm1 &form, QuickReceive &quick, int count, int padTo, Read read, Write write)
{
    int good = 0;
    for (int i = 0; i < count; ++i) {
        const int before = quick.chunks;
        form.Button23->click();
        if (read(8) != "QQQ#QX1#")
            break;
        QByteArray r = reply(i);
        if (padTo > r.size())
            r += QByteArray(padTo - r.size(), ' ');
        write(r);
        if (!QTest::qWaitFor([&] { return quick.chunks > before; }, 3000))
            break;
        if (form.Edit14->text() == QStringLiteral("%1").arg(i % 1000, 3, 10, QLatin1Char('0')))
            ++good;
    }
    return good;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    BoxRecorder boxes;
    TForm1 form;
    form.show();
    QTest::qWait(500);
    const double atStart = residentMb();

    PtyPair pty;
    form.ComboBox2->setItemIndex(0);
    emit form.ComboBox2->changedByOperator();
    form.SPREALCOM->setText(pty.slavePath());
    form.ComboBox11->setText(QStringLiteral("115200"));
    form.Button1->click();
    int serialGood = 0, tcpGood = 0;
    {
        QuickReceive quick(form);
        // Full 2048-byte blocks are handed over without the 100 ms line gap.
        serialGood = exchanges(form, quick, count, 2048, [&](int n) { return pty.read(n); },
                               [&](const QByteArray &b) { pty.write(b); });
    }
    const double afterSerial = residentMb();

    LoopbackServer server;
    form.ComboBox2->setItemIndex(1);
    emit form.ComboBox2->changedByOperator();
    form.Edit2->setText(QStringLiteral("127.0.0.1"));
    form.Edit34->setText(QString::number(server.port()));
    form.Button8->click();
    if (!server.waitForClient() || !QTest::qWaitFor([&] { return form.ClientSocket1->active(); }, 3000)) {
        std::printf("memory after exchanges: no TCP connection\n");
        return 1;
    }
    {
        QuickReceive quick(form);
        tcpGood = exchanges(form, quick, count, 0, [&](int n) { return server.read(n); },
                            [&](const QByteArray &b) { server.write(b); });
    }
    const double afterTcp = residentMb();

    std::printf("resident memory (%s platform)\n", qPrintable(QGuiApplication::platformName()));
    std::printf("  window shown:                    %6.1f MB\n", atStart);
    std::printf("  after %d serial exchanges:     %6.1f MB (%d decoded)\n", count, afterSerial, serialGood);
    std::printf("  after %d more over TCP:        %6.1f MB (%d decoded)\n", count, afterTcp, tcpGood);
    return serialGood == count && tcpGood == count ? 0 : 1;
}
