// Load over real links: 2,000 request/reply cycles on the serial link and
// 2,000 on TCP, alternating the system-parameter query and HART command 3,
// each reply different and checked in its controls; the process keeps its
// threads, descriptors and (outside AddressSanitizer) its memory, and no
// exchange is left half done. The window's receive handlers hold the thread
// 300 ms (serial) or 500 ms (TCP) per block by design, so the 2,000 cycles
// go through QuickReceive (the tracker's capture and the window's decoders
// without the holds); ten cycles per link then run through the window's
// own handlers and timers.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "form1.h"
#include "hartrequests.h"
#include "hartunits.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "quickreceive.h"
#include "serialport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <memory>

namespace {

QByteArray floatBytes(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((bits >> shift) & 0xFF));
    return out;
}

// An instrument's command 3 reply: five preambles, long frame from the slave,
// the request's address, byte count, response code, status, loop current and
// four unit/value pairs, checksum.
QByteArray command3Reply(int cycle)
{
    QByteArray data = floatBytes(12.0f);
    for (int v = 0; v < 4; ++v) {
        data.append(char(kr::HartUnitTable[size_t((cycle + v) % kr::HartUnitOtherItem)]));
        data += floatBytes(float(cycle * (v + 1)));
    }
    QByteArray body("\x86\x80\x00\x00\x00\x00\x03", 7);
    body.append(char(data.size() + 2)).append('\0').append('\0').append(data);
    char x = 0;
    for (char c : body)
        x ^= c;
    return QByteArray(5, char(0xFF)) + body + x;
}

QByteArray systemReply(int cycle)
{
    return QStringLiteral("QQQ#MD:%1,C1:%2,BA:%3%4%5,PCBSN:00000000,001#")
        .arg(cycle % 4)
        .arg(cycle % 1000, 3, 10, QLatin1Char('0'))
        .arg(cycle % 6)
        .arg(cycle % 3)
        .arg(cycle % 2)
        .toLatin1();
}

bool isHartCycle(int cycle)
{
    return cycle % 2 == 1;
}

struct Peer {
    std::function<QByteArray(int)> read;
    std::function<bool(const QByteArray &)> write;
};

} // namespace

class TestLoad : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void twoThousandCycles_data();
    void twoThousandCycles();
    void cyclesThroughTheWindowsHandlers_data();
    void cyclesThroughTheWindowsHandlers();

private:
    bool openLink(bool serial, PtyPair &pty, LoopbackServer &server);
    // One request from the window, answered by the peer; false when the
    // request was not the one expected.
    bool request(int cycle, const Peer &peer, int padTo);
    // The controls hold what the reply of that cycle carried.
    bool decoded(int cycle) const;

    std::unique_ptr<BoxRecorder> boxes;
    std::unique_ptr<TForm1> form;
    qint64 written = 0; // reply bytes the peer sent
};

void TestLoad::init()
{
    boxes = std::make_unique<BoxRecorder>();
    form = std::make_unique<TForm1>();
    form->show();
    written = 0;
}

void TestLoad::cleanup()
{
    form.reset();
    boxes.reset();
}

bool TestLoad::openLink(bool serial, PtyPair &pty, LoopbackServer &server)
{
    form->ComboBox2->setItemIndex(serial ? 0 : 1);
    emit form->ComboBox2->changedByOperator();
    if (serial) {
        form->SPREALCOM->setText(pty.slavePath());
        form->ComboBox11->setText(QStringLiteral("115200"));
        form->Button1->click();
        return pty.isValid() && form->PortOpen;
    }
    form->Edit2->setText(QStringLiteral("127.0.0.1"));
    form->Edit34->setText(QString::number(server.port()));
    form->Button8->click();
    return server.waitForClient() && QTest::qWaitFor([&] { return form->ClientSocket1->active(); }, 3000);
}

bool TestLoad::request(int cycle, const Peer &peer, int padTo)
{
    QByteArray reply;
    if (isHartCycle(cycle)) {
        form->Button16->click();
        const QByteArray frame = peer.read(kr::Command3Overhead + 6); // six preambles
        if (frame.size() != kr::Command3Overhead + 6 || !frame.startsWith(QByteArray("\x00\x66\x55\x01", 4)))
            return false;
        reply = command3Reply(cycle);
    } else {
        form->Button23->click();
        if (peer.read(8) != "QQQ#QX1#")
            return false;
        reply = systemReply(cycle);
    }
    if (padTo > reply.size())
        reply += QByteArray(padTo - reply.size(), ' ');
    written += reply.size();
    return peer.write(reply);
}

bool TestLoad::decoded(int cycle) const
{
    if (isHartCycle(cycle)) {
        QLineEdit *const values[4] = {form->Edit25, form->Edit26, form->Edit27, form->Edit30};
        kr::DropDownList *const units[4] = {form->ComboBox3, form->ComboBox31, form->ComboBox32, form->ComboBox33};
        for (int v = 0; v < 4; ++v) {
            if (values[v]->text() != QString::number(cycle * (v + 1)) || units[v]->itemIndex() != (cycle + v) % kr::HartUnitOtherItem)
                return false;
        }
        return true;
    }
    return form->MODEL->itemIndex() == cycle % 4 && form->Edit14->text() == QStringLiteral("%1").arg(cycle % 1000, 3, 10, QLatin1Char('0'))
        && form->ComboBox8->itemIndex() == cycle % 6 && form->ComboBox9->itemIndex() == cycle % 3
        && form->ComboBox1->itemIndex() == cycle % 2;
}

void TestLoad::twoThousandCycles_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("serial") << true;
    QTest::newRow("tcp") << false;
}

void TestLoad::twoThousandCycles()
{
    QFETCH(bool, serial);
    PtyPair pty;
    LoopbackServer server;
    QVERIFY(openLink(serial, pty, server));
    const Peer peer = serial ? Peer{[&](int n) { return pty.read(n); }, [&](const QByteArray &b) { return pty.write(b); }}
                             : Peer{[&](int n) { return server.read(n); }, [&](const QByteArray &b) { return server.write(b); }};
    // The serial port hands a block over at once when it fills 2048 bytes,
    // otherwise after 100 ms of silence: full blocks keep the pace.
    const int padTo = serial ? kr::SerialPort::MaxBlock : 0;

    constexpr int cycles = 2000, settled = 200;
    QuickReceive quick(*form);
    ProcessFigures early;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        QVERIFY2(request(cycle, peer, padTo), qPrintable(QStringLiteral("cycle %1: request").arg(cycle)));
        QVERIFY2(QTest::qWaitFor([&] { return quick.chunks == cycle + 1; }, 5000),
                 qPrintable(QStringLiteral("cycle %1: no reply (%2 chunks)").arg(cycle).arg(quick.chunks)));
        QVERIFY2(decoded(cycle), qPrintable(QStringLiteral("cycle %1: not decoded").arg(cycle)));
        if (cycle + 1 == settled)
            early = ProcessFigures::now();
    }
    const ProcessFigures late = ProcessFigures::now();

    // The last two replies are in their controls; nothing is awaited or pending.
    QVERIFY(decoded(cycles - 1));
    QVERIFY(decoded(cycles - 2));
    QCOMPARE(quick.bytes, written);
    QCOMPARE(form->exchange->PendingReply, kr::Reply::None);
    QVERIFY(!form->exchange->Timer2.enabled() && !form->exchange->Timer3.enabled());
    QCOMPARE(boxes->texts(), QStringList());
    QCOMPARE(late.threads, early.threads);
    QCOMPARE(late.descriptors, early.descriptors);
    if (residentMemoryIsMeaningful)
        QVERIFY2(late.residentKb - early.residentKb < 20 * 1024,
                 qPrintable(QStringLiteral("resident memory grew by %1 kB over %2 cycles")
                                .arg(late.residentKb - early.residentKb)
                                .arg(cycles - settled)));
}

void TestLoad::cyclesThroughTheWindowsHandlers_data()
{
    twoThousandCycles_data();
}

void TestLoad::cyclesThroughTheWindowsHandlers()
{
    QFETCH(bool, serial);
    PtyPair pty;
    LoopbackServer server;
    QVERIFY(openLink(serial, pty, server));
    const Peer peer = serial ? Peer{[&](int n) { return pty.read(n); }, [&](const QByteArray &b) { return pty.write(b); }}
                             : Peer{[&](int n) { return server.read(n); }, [&](const QByteArray &b) { return server.write(b); }};
    for (int cycle = 1990; cycle < 2000; ++cycle) {
        QVERIFY2(request(cycle, peer, 0), qPrintable(QStringLiteral("cycle %1: request").arg(cycle)));
        // Shown after the hold, decoded by Timer2 300 ms later.
        QVERIFY2(QTest::qWaitFor([&] { return decoded(cycle) && form->exchange->PendingReply == kr::Reply::None; }, 5000),
                 qPrintable(QStringLiteral("cycle %1: not decoded").arg(cycle)));
        QVERIFY(!form->Memo10->toPlainText().isEmpty());
        QVERIFY(!form->exchange->Timer2.enabled() && !form->exchange->Timer3.enabled());
    }
    QCOMPARE(boxes->texts(), QStringList());
}

QTEST_MAIN(TestLoad)
#include "test_load.moc"
