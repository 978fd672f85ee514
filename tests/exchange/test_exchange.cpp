// The exchange tracker end to end: frames written on the selected link,
// replies arriving over a real pseudo-terminal or a loopback TCP connection,
// what the receive box shows, which timers run, and the timeout notices.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "exchangetracker.h"
#include "form1.h"
#include "hexbytes.h"
#include "linktrace.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "serialport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QtTest>

#include <chrono>
#include <thread>
#include <unistd.h>

using kr::ExchangeMemory;

namespace {

// The link the test's peer answers on. Its value doubles as ComboBox2's index in the dispatch
// rows: Serial is 0 and Tcp is 1, the same indexes that writesOnSelectedLink shows selecting the
// serial port and the TCP connection.
enum class Via { Serial, Tcp };

// Builds a byte string from integer literals, one byte per value in the given order, so binary
// replies can be written without escapes. For example, {0xFF, 0x06} gives two bytes. It is meant
// for values 0 to 255.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Copies the first count bytes of the tracker's receive area, which keeps what the last chunk
// wrote over what came before. count must stay within that area; the callers pass at most
// ExchangeMemory::RxSize.
QByteArray rxBytes(const TForm1 &form, int count)
{
    return QByteArray(reinterpret_cast<const char *>(form.exchange->memory.rxBytes()), count);
}

} // namespace

// Drives the exchange tracker directly, not through the operator's controls. Ports are opened and
// selectors set by code, and the peer side is a pseudo-terminal or a loopback server that the test
// writes replies into.
class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void byteToHex_data();
    void byteToHex();
    void hexDump();

    void writesOnSelectedLink();
    void dispatchTable_data();
    void dispatchTable();
    void textStopsAtZeroByteHexShowsAll();
    void replyCutIntoTwoBlocks();
    void receiveHandlersHoldTheThread_data();
    void receiveHandlersHoldTheThread();
    void serialHoldCountsFromArrival_data();
    void serialHoldCountsFromArrival();
    void longSerialBlock();
    void longTcpChunkStaysInsideRxBytes();
    void shorterChunkKeepsTailOfEarlier();
    void tcpDataWhileSerialSelected();
    void timeoutNotices_data();
    void timeoutNotices();
    void lateReplyAfterTimeoutIsStillHandled();
    void lateReplyIsStillDecoded_data();
    void lateReplyIsStillDecoded();
    void secondCommandReplacesFirst();
    void unansweredSecondCommandTimesOutWithItsNotice();
    void clearBufferTouchesOnlyReceiveBox();
    void traceRecordsOneExchangePerLink();

private:
    void openSerial();
    void connectTcp();
    void send(const QByteArray &frame, qint32 code, qint32 notice);
    void reply(Via via, const QByteArray &bytes);

    // Every pointer below is made afresh by init for each test function and deleted by cleanup.
    TForm1 *form = nullptr;
    BoxRecorder *boxes = nullptr;
    PtyPair *pty = nullptr;
    LoopbackServer *server = nullptr;
};

// The recorder is made before the window so that it catches any box the window raises while it is
// built. A pseudo-terminal that failed to open fails the test here, before anything is written to
// it.
void TestExchange::init()
{
    boxes = new BoxRecorder;
    form = new TForm1;
    pty = new PtyPair;
    server = new LoopbackServer;
    QVERIFY(pty->isValid());
}

// The window goes first, while the server and the pseudo-terminal it may still be connected to
// exist. The recorder goes last, so it outlives the window.
void TestExchange::cleanup()
{
    delete form;
    delete server;
    delete pty;
    delete boxes;
    form = nullptr;
}

// Opens the window's own port object on the pseudo-terminal's slave side at 9600. The test then
// plays the device on the master side.
void TestExchange::openSerial()
{
    form->Comm1->open({pty->slavePath(), 9600, 0});
    QVERIFY(form->Comm1->isOpen());
}

// The server must accept the client before the socket is checked. The socket reports itself active
// only once the event loop has run, hence the retrying check.
void TestExchange::connectTcp()
{
    form->ClientSocket1->setAddress(QStringLiteral("127.0.0.1"));
    form->ClientSocket1->setPort(server->port());
    form->ClientSocket1->setActive(true);
    QVERIFY(server->waitForClient());
    QTRY_VERIFY(form->ClientSocket1->active());
}

// Clears the sent-frame box and the receive box so that afterwards they hold only this exchange.
// The frame is then written on whichever link ComboBox2 selects. AwaitReply comes after the write,
// so it names the reply code and the notice Timer3 raises if nothing answers in time.
void TestExchange::send(const QByteArray &frame, qint32 code, qint32 notice)
{
    form->Edit8->clear();
    form->Memo10->clear();
    form->placeShowAndWrite(frame, false, TForm1::SendLink::Selected);
    form->exchange->AwaitReply(code, notice);
}

// Writes on the peer end: the pseudo-terminal's master for serial, or the server's accepted client
// for TCP. A failed write fails the test.
void TestExchange::reply(Via via, const QByteArray &bytes)
{
    if (via == Via::Serial)
        QVERIFY(pty->write(bytes));
    else
        QVERIFY(server->write(bytes));
}

// In-range values come back as two upper-case hex digits, for example 9 as "09" and 171 as "AB".
// Anything above 255 comes back as a single dot.
void TestExchange::byteToHex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("hex");
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("9") << 9 << "09";
    QTest::newRow("171") << 171 << "AB";
    QTest::newRow("255") << 255 << "FF";
    QTest::newRow("256") << 256 << ".";
    QTest::newRow("1000") << 1000 << ".";
}

void TestExchange::byteToHex()
{
    QFETCH(int, value);
    QFETCH(QString, hex);
    QCOMPARE(kr::ByteToHex(value), hex);
}

// Each byte becomes two hex digits and a space, so two bytes give six characters. A count of zero
// gives an empty string, not a lone space.
void TestExchange::hexDump()
{
    const std::uint8_t two[] = {6, 255};
    QCOMPARE(kr::HexDump(two, 2), QStringLiteral("06 FF "));
    QCOMPARE(kr::HexDump(two, 1), QStringLiteral("06 "));
    QCOMPARE(kr::HexDump(two, 0), QString());
}

// Both links are open at once, so only the selector decides where the frame goes. The sent-frame
// box, the frame buffer, the awaited code and notice, and a running 3000 ms Timer3 are all checked
// after one send.
void TestExchange::writesOnSelectedLink()
{
    openSerial();
    connectTcp();
    const QByteArray frame("QQQ#QV#");

    form->ComboBox2->setItemIndex(0);
    send(frame, kr::Reply::ChannelCount, kr::Notice::ConnectionTimeout);
    QCOMPARE(pty->read(frame.size()), frame);
    QCOMPARE(form->Edit8->text(), QString::fromLatin1(frame));
    QCOMPARE(form->exchange->PendingReply, kr::Reply::ChannelCount);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::ConnectionTimeout);
    QCOMPARE(form->exchange->Timer3.interval(), 3000);
    QVERIFY(form->exchange->Timer3.enabled());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(form->exchange->memory.frameBuffer()), frame.size()), frame);

    form->ComboBox2->setItemIndex(1);
    send(frame, kr::Reply::ChannelCount, kr::Notice::ConnectionTimeout);
    QCOMPARE(server->read(frame.size()), frame);
    // A read with a 300 ms timeout that returns nothing shows the TCP send put no copy on the
    // serial port.
    QCOMPARE(pty->read(1, 300), QByteArray());

    // No entry selected counts as TCP too.
    form->ComboBox2->setItemIndex(-1);
    send(frame, kr::Reply::ChannelCount, kr::Notice::ConnectionTimeout);
    QCOMPARE(server->read(frame.size()), frame);
}

// One row per link and reply code. Each row gives the reply bytes, what the receive box then
// shows, whether Timer2 is running, and the awaited code and notice once Timer2 has handed over.
// For code 200 over TCP the shown text loses its first four bytes, so "QQS#ACK" shows as "ACK" and
// "QQS#" as nothing. Over serial it is shown whole. Codes 100 to 104 are shown as hex.
void TestExchange::dispatchTable_data()
{
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("timer2Runs");
    QTest::addColumn<int>("pendingAfterDecode");
    QTest::addColumn<int>("noticeAfterDecode");
    QTest::addColumn<int>("selected"); // ComboBox2's index

    const QByteArray text("QQS#OK ADR");
    const QByteArray hart = bytesOf({0xFF, 0xFF, 0x06, 0x80, 0x00});
    const QString hartHex = QStringLiteral("FF FF 06 80 00 ");
    // Every row arms notice 2; Timer2's hand-over clears it only for 202-204.
    for (Via via : {Via::Serial, Via::Tcp}) {
        const char *v = via == Via::Serial ? "serial" : "tcp";
        const int i = int(via);
        QTest::addRow("%s 0", v) << i << 0 << text << "QQS#OK ADR" << false << 0 << 2 << i;
        QTest::addRow("%s 200", v) << i << 200 << text << (via == Via::Serial ? "QQS#OK ADR" : "OK ADR") << false << 200 << 2 << i;
        QTest::addRow("%s 200 of four", v) << i << 200 << QByteArray("QQS#") << (via == Via::Serial ? "QQS#" : "") << false << 200 << 2 << i;
        QTest::addRow("%s 200 of seven", v) << i << 200 << QByteArray("QQS#ACK") << (via == Via::Serial ? "QQS#ACK" : "ACK") << false << 200 << 2 << i;
        QTest::addRow("%s 201", v) << i << 201 << QByteArray("QQQ#QV#:16#") << "QQQ#QV#:16#" << false << 201 << 2 << i;
        QTest::addRow("%s 202", v) << i << 202 << text << "QQS#OK ADR" << true << 0 << 0 << i;
        QTest::addRow("%s 203", v) << i << 203 << text << "QQS#OK ADR" << true << 0 << 0 << i;
        QTest::addRow("%s 204", v) << i << 204 << text << "QQS#OK ADR" << true << 0 << 0 << i;
        QTest::addRow("%s 301", v) << i << 301 << text << "QQS#OK ADR" << true << 301 << 2 << i;
        QTest::addRow("%s 100", v) << i << 100 << hart << hartHex << true << 0 << 2 << i;
        QTest::addRow("%s 103", v) << i << 103 << hart << hartHex << true << 0 << 2 << i;
        QTest::addRow("%s 104", v) << i << 104 << hart << hartHex << false << 104 << 2 << i;
        QTest::addRow("%s unknown code", v) << i << 7 << text << "QQS#OK ADR" << false << 7 << 2 << i;
    }
    // The serial port's blocks are shown and dispatched whatever the selector says.
    const int serial = int(Via::Serial);
    // The last three rows answer on the serial port while the selector says TCP or has no entry.
    // They expect the same results as the serial rows with the same code.
    QTest::newRow("serial 202 with TCP selected") << serial << 202 << text << "QQS#OK ADR" << true << 0 << 0 << 1;
    QTest::newRow("serial 200 with TCP selected") << serial << 200 << text << "QQS#OK ADR" << false << 200 << 2 << 1;
    QTest::newRow("serial 100 with typed selector") << serial << 100 << hart << hartHex << true << 0 << 2 << -1;
}

// Opens only the row's link, then sets the selector as the row says. The receive box is prefilled,
// so a display that did not replace its text would fail the shown comparison.
void TestExchange::dispatchTable()
{
    QFETCH(int, via);
    QFETCH(int, code);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    QFETCH(bool, timer2Runs);
    QFETCH(int, pendingAfterDecode);
    QFETCH(int, noticeAfterDecode);
    QFETCH(int, selected);

    const Via link = Via(via);
    if (link == Via::Serial)
        openSerial();
    else
        connectTcp();
    form->ComboBox2->setItemIndex(selected);
    form->Memo10->setPlainText(QStringLiteral("before"));
    // A Timer2 still running from an earlier chunk (slowed down here so that
    // it cannot stop itself first): an acknowledgement stops it, the other
    // codes leave it or start it.
    form->exchange->Timer2.setInterval(60000);
    form->exchange->Timer2.setEnabled(code == kr::Reply::Acknowledge);
    form->exchange->AwaitReply(code, kr::Notice::Bang);
    this->reply(link, reply);

    // ReplyText equal to the reply bytes marks that the receive handler has run. The checks below
    // then see its results.
    QTRY_VERIFY_WITH_TIMEOUT(form->exchange->ReplyText == reply, 3000);
    QCOMPARE(form->Memo10->toPlainText(), shown);
    // Every row's reply stops Timer3, the reply timeout, whatever the code.
    QVERIFY(!form->exchange->Timer3.enabled());
    QCOMPARE(form->exchange->Timer2.enabled(), timer2Runs);
    QCOMPARE(rxBytes(*form, int(reply.size())), reply);
    // The receive handlers never change the awaited code or the notice;
    // Timer2's hand-over may.
    QCOMPARE(form->exchange->PendingReply, code);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::Bang);
    // Timer2 is shortened so that its hand-over happens within the 2000 ms wait. After that, the
    // awaited code and notice show what the hand-over left: cleared for 202 to 204, code cleared
    // but notice kept for 100 and 103.
    if (timer2Runs) {
        form->exchange->Timer2.setInterval(300);
        QTRY_VERIFY_WITH_TIMEOUT(!form->exchange->Timer2.enabled(), 2000);
    }
    QCOMPARE(form->exchange->PendingReply, pendingAfterDecode);
    QCOMPARE(form->exchange->TimeoutNotice, noticeAfterDecode);
    QVERIFY(boxes->boxes.isEmpty());
}

// ReplyText keeps all five bytes in both halves. The text display ends at the zero byte and shows
// "AB". The HART code's hex display shows every byte, zero included.
void TestExchange::textStopsAtZeroByteHexShowsAll()
{
    openSerial();
    const QByteArray reply("AB\0CD", 5);
    form->exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
    QVERIFY(pty->write(reply));
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, reply, 3000);
    QCOMPARE(form->Memo10->toPlainText(), QStringLiteral("AB"));

    form->exchange->AwaitReply(kr::Reply::HartTyped, kr::Notice::Silent);
    QVERIFY(pty->write(reply));
    QTRY_COMPARE_WITH_TIMEOUT(form->Memo10->toPlainText(), QStringLiteral("41 42 00 43 44 "), 3000);
}

// Two blocks separated by more than the block gap reach the decoder as two replies. Only the
// second one counts.
void TestExchange::replyCutIntoTwoBlocks()
{
    openSerial();
    const QString addressBefore = form->Edit14->text();
    form->exchange->AwaitReply(kr::Reply::SystemParameters, kr::Notice::Silent);
    QVERIFY(pty->write("QX1#MD:2#C1:017#"));
    QTest::qWait(250); // more than the 100 ms that ends a block
    QVERIFY(pty->write("QX1#MD:1#"));
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->PendingReply, kr::Reply::None, 4000);
    // The second block replaced the first everywhere, and the decoder saw
    // only it: its mode, and no address (the first block's was never read).
    QCOMPARE(form->exchange->ReplyText, QByteArray("QX1#MD:1#"));
    QCOMPARE(form->Memo10->toPlainText(), QStringLiteral("QX1#MD:1#"));
    // The 9-byte second block overwrote the start of the 16-byte first one, so the receive area
    // reads "QX1#MD:1#" followed by the first block's remaining "C1:017#".
    QCOMPARE(rxBytes(*form, 16), QByteArray("QX1#MD:1#C1:017#"));
    QCOMPARE(form->MODEL->itemIndex(), 1);
    QCOMPARE(form->Edit14->text(), addressBefore);
    QVERIFY(boxes->boxes.isEmpty());
}

// Serial is expected to hold the window's thread at least 300 ms and TCP at least 500 ms. Each row
// also gives the last chunk ReplyText should end up with.
void TestExchange::receiveHandlersHoldTheThread_data()
{
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<QByteArray>("lastChunk");
    // Serial: each block is handled on its own, after its own wait. TCP:
    // what arrives during the wait is read with what came before it.
    QTest::newRow("serial") << int(Via::Serial) << 300 << QByteArray("CD");
    QTest::newRow("tcp") << int(Via::Tcp) << 500 << QByteArray("ABCD");
}

// The peer writes through raw file descriptors from its own thread, so its second write lands
// while the window's thread is held in a receive handler. Serial uses the pseudo-terminal master
// and TCP uses the accepted client socket.
void TestExchange::receiveHandlersHoldTheThread()
{
    QFETCH(int, via);
    QFETCH(int, holdMs);
    QFETCH(QByteArray, lastChunk);
    int fd = -1;
    if (Via(via) == Via::Serial) {
        openSerial();
        form->ComboBox2->setItemIndex(0);
        fd = pty->masterFd();
    } else {
        connectTcp();
        form->ComboBox2->setItemIndex(1);
        fd = int(server->client()->socketDescriptor());
    }
    // Code None is awaited, so the checks here see only the receive handling.
    form->exchange->AwaitReply(kr::Reply::None, kr::Notice::Silent);

    // The longest time the window's thread handled no timer tick.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longestStall = 0;
    // A 5 ms timer on the window's thread records the longest gap between its ticks. A gap of at
    // least holdMs shows the handler blocked the event loop for that long, not just delayed its
    // own work.
    QTimer tick;
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    tick.start();

    // The peer speaks from a thread of its own, so that it can go on while
    // the window's thread is held.
    std::thread peer([fd] {
        (void)!::write(fd, "AB", 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)!::write(fd, "CD", 2);
    });
    // "AB" goes out, then "CD" 200 ms later. Over TCP, "CD" arrives during the 500 ms hold and is
    // read with "AB" as "ABCD". Over serial, "CD" is its own block and replaces "AB".
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, lastChunk, 5000);
    peer.join();
    // A short wait lets the tick timer run once more after the last handler returns, so a stall
    // still in progress gets counted.
    QTest::qWait(50);
    QVERIFY2(longestStall >= holdMs, qPrintable(QStringLiteral("longest stall %1 ms").arg(longestStall)));
    QCOMPARE(form->Memo10->toPlainText(), QString::fromLatin1(lastChunk));
}

// Each row gives the block count and the spacing between block starts. With one block the spacing
// is unused.
void TestExchange::serialHoldCountsFromArrival_data()
{
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("everyMs");
    QTest::newRow("one reply") << 1 << 0;
    QTest::newRow("reply split in two") << 2 << 250;
    // A master polling on the RS485 line: a block every 150 ms, each taking
    // longer than that to hold.
    QTest::newRow("busy line") << 12 << 150;
}

// Every block is read 300 ms after it arrived, in order, replacing the one
// before; the hold counts from the block's arrival, so blocks that come
// faster than the hold do not pile up behind it.
void TestExchange::serialHoldCountsFromArrival()
{
    QFETCH(int, blocks);
    QFETCH(int, everyMs);
    using Clock = std::chrono::steady_clock;
    // Only the serial port is opened. Code None is awaited so that no decoder acts on the test
    // blocks.
    openSerial();
    form->exchange->AwaitReply(kr::Reply::None, kr::Notice::Silent);

    // What the test saw at each block's handling: the block itself, when it arrived and when it
    // was read, and ReplyText and the receive box at that moment.
    struct Handled {
        QByteArray block;
        Clock::time_point arrived, read;
        QByteArray replyText;
        QString shown;
    };
    QList<Handled> handled;
    // Connected after the window's own handler, so it runs when the block
    // has been read; the port still names the block's arrival then.
    connect(form->Comm1, &kr::SerialPort::receiveData, form, [&](const QByteArray &block) {
        handled.append({block, form->Comm1->blockArrival(), Clock::now(), form->exchange->ReplyText,
                        form->Memo10->toPlainText()});
    });

    // Each block carries its two-digit number, for example "QQQ#BLOCK03#" for i = 3. Blocks read
    // out of order or dropped then fail the per-block comparison.
    QList<QByteArray> sent;
    for (int i = 0; i < blocks; ++i)
        sent << QStringLiteral("QQQ#BLOCK%1#").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
    const int fd = pty->masterFd();
    // Writes are scheduled from one common start, so a slow write does not push the later blocks
    // back. Block i leaves at everyMs * i, which puts the busy line's twelfth block at 1650 ms.
    std::thread peer([&] {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < blocks; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(everyMs * i));
            (void)!::write(fd, sent[i].constData(), size_t(sent[i].size()));
        }
    });
    // Twelve blocks held 300 ms each take several seconds even when handled well, hence the long
    // timeout.
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), blocks, 15000);
    peer.join();

    for (int i = 0; i < blocks; ++i) {
        const Handled &h = handled[i];
        QCOMPARE(h.block, sent[i]);
        QCOMPARE(h.replyText, sent[i]);
        QCOMPARE(h.shown, QString::fromLatin1(sent[i]));
        // The delay is measured from the port's recorded arrival, not from the peer's write. It
        // must be at least the hold and below 1000 ms.
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(h.read - h.arrived).count();
        QVERIFY2(late >= kr::ExchangeTracker::SerialHoldMs, qPrintable(QStringLiteral("block %1 read %2 ms after it arrived").arg(i).arg(late)));
        // Held from the end of the previous block's handling instead, the
        // busy line's last block would be read some 1950 ms after it
        // arrived; here it is 300 ms, with ample room for a loaded machine.
        QVERIFY2(late < 1000, qPrintable(QStringLiteral("block %1 read %2 ms after it arrived").arg(i).arg(late)));
    }
}

// Bytes cycle through 0 to 250, so the 600-byte block has no run that could pass for an earlier
// part of itself.
void TestExchange::longSerialBlock()
{
    openSerial();
    QByteArray block;
    for (int i = 0; i < 600; ++i)
        block.append(char(i % 251));
    form->exchange->AwaitReply(kr::Reply::HartTyped, kr::Notice::Silent);
    QVERIFY(pty->write(block));
    QTRY_VERIFY_WITH_TIMEOUT(!form->Memo10->toPlainText().isEmpty(), 4000);
    // A serial block keeps only its first 255 bytes in ReplyText and the hex display. The receive
    // area holds the first RxSize bytes.
    QCOMPARE(form->exchange->ReplyText, block.left(255));
    QCOMPARE(rxBytes(*form, ExchangeMemory::RxSize), block.left(ExchangeMemory::RxSize));
    QCOMPARE(form->Memo10->toPlainText(), kr::HexDump(reinterpret_cast<const std::uint8_t *>(block.constData()), 255));
}

// Unlike a serial block, a TCP chunk keeps all 1000 bytes in ReplyText. The receive area still
// takes only RxSize of them.
void TestExchange::longTcpChunkStaysInsideRxBytes()
{
    connectTcp();
    form->ComboBox2->setItemIndex(1);
    // The working array ends with RxBytes: nothing may be written past it.
    const QByteArray frameBefore(reinterpret_cast<const char *>(form->exchange->memory.bytes.data()), ExchangeMemory::RxOffset);
    QByteArray chunk(1000, 'x');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i % 256);
    form->exchange->AwaitReply(kr::Reply::HartTyped, kr::Notice::Silent);
    QVERIFY(server->write(chunk));
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText.size(), chunk.size(), 4000);
    QCOMPARE(rxBytes(*form, ExchangeMemory::RxSize), chunk.left(ExchangeMemory::RxSize));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(form->exchange->memory.bytes.data()), ExchangeMemory::RxOffset), frameBefore);
    // The hex display covers what RxBytes holds.
    QCOMPARE(form->Memo10->toPlainText(),
             kr::HexDump(reinterpret_cast<const std::uint8_t *>(chunk.constData()), ExchangeMemory::RxSize));
}

// A chunk overwrites only as many bytes as it has. After "0123456789" and then "abc", the receive
// area reads "abc3456789", while ReplyText and the receive box hold only "abc".
void TestExchange::shorterChunkKeepsTailOfEarlier()
{
    connectTcp();
    form->ComboBox2->setItemIndex(1);
    form->exchange->AwaitReply(kr::Reply::None, kr::Notice::Silent);
    QVERIFY(server->write("0123456789"));
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, QByteArray("0123456789"), 3000);
    QVERIFY(server->write("abc"));
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, QByteArray("abc"), 3000);
    QCOMPARE(rxBytes(*form, 10), QByteArray("abc3456789"));
    QCOMPARE(form->Memo10->toPlainText(), QStringLiteral("abc"));
}

// A TCP chunk with serial selected is still stored in ReplyText and the receive area. It is not
// shown, does not stop Timer3, does not start Timer2, and leaves the awaited code as it was.
void TestExchange::tcpDataWhileSerialSelected()
{
    connectTcp();
    form->ComboBox2->setItemIndex(0);
    form->Memo10->setPlainText(QStringLiteral("kept"));
    form->exchange->AwaitReply(kr::Reply::SystemParameters, kr::Notice::Silent);
    QVERIFY(server->write("QQQ#MD:1"));
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, QByteArray("QQQ#MD:1"), 3000);
    QCOMPARE(rxBytes(*form, 8), QByteArray("QQQ#MD:1"));
    QCOMPARE(form->Memo10->toPlainText(), QStringLiteral("kept"));
    QVERIFY(form->exchange->Timer3.enabled());
    QVERIFY(!form->exchange->Timer2.enabled());
    QCOMPARE(form->exchange->PendingReply, kr::Reply::SystemParameters);
}

// The box text each notice number gives when Timer3 runs out. Notice 3 gives no box.
void TestExchange::timeoutNotices_data()
{
    QTest::addColumn<int>("notice");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("1") << 1 << QStringList{QStringLiteral("Connection timeout!")};
    QTest::newRow("2") << 2 << QStringList{QStringLiteral("!")};
    QTest::newRow("3") << 3 << QStringList{};
}

// No link is opened, so nothing can answer and Timer3 is sure to run out. The 100 ms wait lets a
// box raised as it stops be recorded.
void TestExchange::timeoutNotices()
{
    QFETCH(int, notice);
    QFETCH(QStringList, shown);
    form->exchange->AwaitReply(kr::Reply::SystemParameters, notice);
    QTRY_VERIFY_WITH_TIMEOUT(!form->exchange->Timer3.enabled(), 4000);
    QTest::qWait(100);
    QCOMPARE(boxes->texts(), shown);
    // Every timeout box is an information notice with the program title as its caption.
    for (const auto &b : boxes->boxes) {
        QCOMPARE(b.kind, kr::BoxKind::Notice);
        QCOMPARE(b.caption, kr::programTitle());
    }
    // The timeout leaves the awaited reply and its notice as they were.
    QCOMPARE(form->exchange->PendingReply, kr::Reply::SystemParameters);
    QCOMPARE(form->exchange->TimeoutNotice, notice);
}

// The timeout box appears first. The reply that follows is still shown as hex, and it does not
// raise a second box.
void TestExchange::lateReplyAfterTimeoutIsStillHandled()
{
    openSerial();
    form->exchange->AwaitReply(kr::Reply::HartTyped, kr::Notice::Bang);
    QTRY_COMPARE_WITH_TIMEOUT(boxes->texts(), QStringList{QStringLiteral("!")}, 4000);
    QVERIFY(pty->write("\xFF\x06"));
    QTRY_COMPARE_WITH_TIMEOUT(form->Memo10->toPlainText(), QStringLiteral("FF 06 "), 3000);
    QCOMPARE(boxes->boxes.size(), 1);
}

// Each row gives the awaited code and the notice, the reply bytes, the control whose contents show
// the decoder ran, what that control should show, and the awaited code left afterwards.
void TestExchange::lateReplyIsStillDecoded_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("notice");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shows"); // a box's text, or "hidden"
    QTest::addColumn<int>("pendingAfter");

    QTest::newRow("201 channel count") << 201 << 1 << QByteArray("QQQ#QV#:08#") << "GroupBox7" << "hidden" << 201;
    QTest::newRow("202 system parameters") << 202 << 2 << QByteArray("QX1#MD:2#C1:017#") << "Edit14" << "017" << 0;
    QTest::newRow("301 HART parameters") << 301 << 2 << QByteArray("QQQ#QH01#FMW:1#HART:1028060#") << "Edit1" << "060" << 301;
    QTest::newRow("100 identity") << 100 << 3
        << QByteArray::fromHex("FFFFFFFFFF0680000E0000FE260605050101000012345626") << "Edit28" << "38" << 0;
    QTest::newRow("103 variables") << 103 << 3
        << QByteArray::fromHex("FFFFFFFFFF86A606123456031A0000414000000C42CAA6662041C800003942480000274080000077")
        << "Edit25" << "101.32499" << 0;
}

// Calling Timer3Timer directly makes the timeout happen at once, without waiting the 3000 ms.
// Notice 3 raises no box, and the other notices raise one.
void TestExchange::lateReplyIsStillDecoded()
{
    QFETCH(int, code);
    QFETCH(int, notice);
    QFETCH(QByteArray, reply);
    QFETCH(QString, control);
    QFETCH(QString, shows);
    QFETCH(int, pendingAfter);

    openSerial();
    form->ComboBox2->setItemIndex(0);
    form->exchange->AwaitReply(code, notice);
    form->exchange->Timer3Timer(); // the timeout, before any reply
    QVERIFY(!form->exchange->Timer3.enabled());
    QCOMPARE(boxes->boxes.size(), notice == 3 ? 0 : 1);

    QVERIFY(pty->write(reply));
    auto *widget = form->findChild<QWidget *>(control);
    QVERIFY(widget);
    if (shows == QLatin1String("hidden")) {
        QTRY_VERIFY_WITH_TIMEOUT(widget->isHidden(), 5000);
    } else {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        QVERIFY(edit);
        QTRY_COMPARE_WITH_TIMEOUT(edit->text(), shows, 5000);
    }
    // Afterwards 202, 100 and 103 have cleared the awaited code, while 201 and 301 keep it. The
    // box count is then checked again, so the late reply raised no second box.
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->PendingReply, pendingAfter, 2000);
    QCOMPARE(boxes->boxes.size(), notice == 3 ? 0 : 1);
}

// After 400 ms a second send replaces the awaited code and notice. Timer3 is not restarted, so its
// remaining time can only have gone down.
void TestExchange::secondCommandReplacesFirst()
{
    openSerial();
    form->ComboBox2->setItemIndex(0);
    send("FIRST", kr::Reply::ChannelCount, kr::Notice::ConnectionTimeout);
    QTest::qWait(400);
    const int remaining = form->exchange->Timer3.remainingTime();
    send("SECOND", kr::Reply::HartTyped, kr::Notice::Silent);
    QCOMPARE(form->exchange->PendingReply, kr::Reply::HartTyped);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::Silent);
    // Timer3 runs on from the first command: not restarted.
    QVERIFY(form->exchange->Timer3.remainingTime() <= remaining);
    // The 5-byte and 6-byte frames went out on the serial port back to back, 11 bytes in all.
    QCOMPARE(pty->read(11), QByteArray("FIRSTSECOND"));
    // The answer to the first command is handled under the second's code.
    QVERIFY(pty->write("AB"));
    // "AB" is shown as hex because the second command's HART code is awaited, even though the
    // bytes could be an answer to the first command.
    QTRY_COMPARE_WITH_TIMEOUT(form->Memo10->toPlainText(), QStringLiteral("41 42 "), 3000);
    // The wait runs past the end of Timer3's 3000 ms, and still no box appears.
    QTest::qWait(3000);
    QVERIFY(boxes->boxes.isEmpty());
}

// The silent first command starts Timer3. The second, sent 400 ms later, brings ConnectionTimeout
// but does not restart the timer.
void TestExchange::unansweredSecondCommandTimesOutWithItsNotice()
{
    openSerial();
    form->ComboBox2->setItemIndex(0);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    send("FIRST", kr::Reply::HartTyped, kr::Notice::Silent);
    QTest::qWait(400);
    const int remaining = form->exchange->Timer3.remainingTime();
    send("SECOND", kr::Reply::ChannelCount, kr::Notice::ConnectionTimeout);
    QVERIFY(form->exchange->Timer3.remainingTime() <= remaining);
    // Timer3 runs out on the first command's time, with the second's notice,
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(boxes->texts(), QStringList{QStringLiteral("Connection timeout!")}, 5000);
    QVERIFY(sinceFirst.elapsed() >= 3000);
    QVERIFY(!form->exchange->Timer3.enabled());
    // Half a second more shows that exactly one box was raised. The awaited code is still the
    // second command's.
    QTest::qWait(500);
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(form->exchange->PendingReply, kr::Reply::ChannelCount);
}

// Button26 is clicked without opening any link. Only the receive box is cleared: the sent frame,
// the awaited code and the running Timer3 stay.
void TestExchange::clearBufferTouchesOnlyReceiveBox()
{
    form->Edit8->setText(QStringLiteral("QQQ#QV#"));
    form->Memo10->setPlainText(QStringLiteral("reply"));
    form->exchange->AwaitReply(kr::Reply::ChannelCount, kr::Notice::ConnectionTimeout);
    QTest::mouseClick(form->Button26, Qt::LeftButton);
    QCOMPARE(form->Memo10->toPlainText(), QString());
    QCOMPARE(form->Edit8->text(), QStringLiteral("QQQ#QV#"));
    QCOMPARE(form->exchange->PendingReply, kr::Reply::ChannelCount);
    QVERIFY(form->exchange->Timer3.enabled());
}


// The support engineer's question "what went over the wire?": every frame
// written and every chunk received, on both links, one line each.
void TestExchange::traceRecordsOneExchangePerLink()
{
    // The temporary directory and the trace file in it are removed when the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath("session.trace");
    kr::LinkTrace trace;
    QString error;
    QVERIFY2(trace.open(path, &error), qPrintable(error));
    // From here on the tracker records each frame it writes and each chunk it receives in the
    // trace file.
    form->exchange->setTrace(&trace);
    // One millisecond is taken off so that a first line stamped within the same millisecond,
    // truncated to milliseconds, still counts as not before the start.
    const QDateTime start = QDateTime::currentDateTime().addMSecs(-1);

    openSerial();
    form->ComboBox2->setItemIndex(0);
    send("QQQ#QX1#", kr::Reply::SystemParameters, kr::Notice::Silent);
    QCOMPARE(pty->read(8), QByteArray("QQQ#QX1#"));
    // The reply ends in two non-text bytes. The trace's text part shows them as dots, while the
    // hex part gives their values.
    reply(Via::Serial, QByteArray("QX1#MD:1#\x01\xFF", 11));
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, QByteArray("QX1#MD:1#\x01\xFF", 11), 3000);

    connectTcp();
    form->ComboBox2->setItemIndex(1);
    send("QQQ#BAUD?#", kr::Reply::Acknowledge, kr::Notice::Silent);
    QCOMPARE(server->read(10), QByteArray("QQQ#BAUD?#"));
    reply(Via::Tcp, "QQS#OK#");
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, QByteArray("QQS#OK#"), 3000);
    // A frame on a link that is not open is not sent, and so not traced.
    form->Comm1->close();
    form->ComboBox2->setItemIndex(0);
    send("QQQ#QX2#", kr::Reply::None, kr::Notice::Silent);
    const QDateTime end = QDateTime::currentDateTime().addMSecs(1);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly)); // everything is on disk already
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting on line feeds leaves an empty fifth part after the last line's feed. A line for
    // the unsent frame would have made six parts.
    QCOMPARE(lines.size(), 5); // four lines, each ending in a line feed
    QCOMPARE(lines[4], QByteArray());
    const QStringList rest{
        "serial tx 51 51 51 23 51 58 31 23 |QQQ#QX1#|",
        "serial rx 51 58 31 23 4D 44 3A 31 23 01 FF |QX1#MD:1#..|",
        "tcp tx 51 51 51 23 42 41 55 44 3F 23 |QQQ#BAUD?#|",
        "tcp rx 51 51 53 23 4F 4B 23 |QQS#OK#|",
    };
    // Each line is a millisecond timestamp, one space, then the link, the direction, the hex bytes
    // and the text between bars.
    const QRegularExpression stamp(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}) (.*)$"));
    QDateTime previous = start;
    for (int i = 0; i < 4; ++i) {
        const QRegularExpressionMatch m = stamp.match(QString::fromLatin1(lines[i]));
        QVERIFY2(m.hasMatch(), lines[i].constData());
        QCOMPARE(m.captured(2), rest[i]);
        const QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        // Timestamps never go backwards from one line to the next, and they fall between the start
        // and end taken around the session.
        QVERIFY2(at >= previous && at <= end, lines[i].constData());
        previous = at;
    }
    // The trace is a local of this function, while the window lives until cleanup. Detaching it
    // keeps the tracker from holding a pointer to a destroyed trace.
    form->exchange->setTrace(nullptr);
}

// Builds the test program's main, which runs each private slot, with init before and cleanup after
// every test function.
QTEST_MAIN(TestExchange)
#include "test_exchange.moc"
