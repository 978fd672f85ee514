// The exchange tracker end to end: frames written on the selected link,
// replies arriving over a real pseudo-terminal or a loopback TCP connection,
// what the receive box shows, which timers run, and the timeout notices.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "exchangetracker.h"
#include "form1.h"
#include "hexdump.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "serialport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QtTest>

using kr::ExchangeMemory;

namespace {

enum class Via { Serial, Tcp };

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray rxBytes(const TForm1 &form, int count)
{
    return QByteArray(reinterpret_cast<const char *>(form.exchange->memory.rxBytes()), count);
}

} // namespace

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
    void longSerialBlock();
    void longTcpChunkStaysInsideRxBytes();
    void shorterChunkKeepsTailOfEarlier();
    void tcpDataWhileSerialSelected();
    void timeoutNotices_data();
    void timeoutNotices();
    void lateReplyAfterTimeoutIsStillHandled();
    void secondCommandReplacesFirst();
    void clearBufferTouchesOnlyReceiveBox();

private:
    void openSerial();
    void connectTcp();
    void send(const QByteArray &frame, qint32 code, qint32 notice);
    void reply(Via via, const QByteArray &bytes);

    TForm1 *form = nullptr;
    BoxRecorder *boxes = nullptr;
    PtyPair *pty = nullptr;
    LoopbackServer *server = nullptr;
};

void TestExchange::init()
{
    boxes = new BoxRecorder;
    form = new TForm1;
    pty = new PtyPair;
    server = new LoopbackServer;
    QVERIFY(pty->isValid());
}

void TestExchange::cleanup()
{
    delete form;
    delete server;
    delete pty;
    delete boxes;
    form = nullptr;
}

void TestExchange::openSerial()
{
    form->Comm1->open({pty->slavePath(), 9600, 0});
    QVERIFY(form->Comm1->isOpen());
}

void TestExchange::connectTcp()
{
    form->ClientSocket1->setAddress(QStringLiteral("127.0.0.1"));
    form->ClientSocket1->setPort(server->port());
    form->ClientSocket1->setActive(true);
    QVERIFY(server->waitForClient());
    QTRY_VERIFY(form->ClientSocket1->active());
}

void TestExchange::send(const QByteArray &frame, qint32 code, qint32 notice)
{
    form->Edit8->clear();
    form->Memo10->clear();
    form->placeShowAndWrite(frame, false, TForm1::SendLink::Selected);
    form->exchange->AwaitReply(code, notice);
}

void TestExchange::reply(Via via, const QByteArray &bytes)
{
    if (via == Via::Serial)
        QVERIFY(pty->write(bytes));
    else
        QVERIFY(server->write(bytes));
}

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

void TestExchange::hexDump()
{
    const std::uint8_t two[] = {6, 255};
    QCOMPARE(kr::HexDump(two, 2), QStringLiteral("06 FF "));
    QCOMPARE(kr::HexDump(two, 1), QStringLiteral("06 "));
    QCOMPARE(kr::HexDump(two, 0), QString());
}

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
    QCOMPARE(pty->read(1, 300), QByteArray());

    // No entry selected counts as TCP too.
    form->ComboBox2->setItemIndex(-1);
    send(frame, kr::Reply::ChannelCount, kr::Notice::ConnectionTimeout);
    QCOMPARE(server->read(frame.size()), frame);
}

void TestExchange::dispatchTable_data()
{
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("timer2Runs");
    QTest::addColumn<int>("pendingAfterDecode");

    const QByteArray text("QQS#OK ADR");
    const QByteArray hart = bytesOf({0xFF, 0xFF, 0x06, 0x80, 0x00});
    const QString hartHex = QStringLiteral("FF FF 06 80 00 ");
    for (Via via : {Via::Serial, Via::Tcp}) {
        const char *v = via == Via::Serial ? "serial" : "tcp";
        const int i = int(via);
        QTest::addRow("%s 0", v) << i << 0 << text << "QQS#OK ADR" << false << 0;
        QTest::addRow("%s 200", v) << i << 200 << text << (via == Via::Serial ? "QQS#OK ADR" : "OK ADR") << false << 200;
        QTest::addRow("%s 200 of four", v) << i << 200 << QByteArray("QQS#") << (via == Via::Serial ? "QQS#" : "") << false << 200;
        QTest::addRow("%s 200 of seven", v) << i << 200 << QByteArray("QQS#ACK") << (via == Via::Serial ? "QQS#ACK" : "ACK") << false << 200;
        QTest::addRow("%s 201", v) << i << 201 << QByteArray("QQQ#QV#:16#") << "QQQ#QV#:16#" << false << 201;
        QTest::addRow("%s 202", v) << i << 202 << text << "QQS#OK ADR" << true << 0;
        QTest::addRow("%s 203", v) << i << 203 << text << "QQS#OK ADR" << true << 0;
        QTest::addRow("%s 204", v) << i << 204 << text << "QQS#OK ADR" << true << 0;
        QTest::addRow("%s 301", v) << i << 301 << text << "QQS#OK ADR" << true << 301;
        QTest::addRow("%s 100", v) << i << 100 << hart << hartHex << true << 0;
        QTest::addRow("%s 103", v) << i << 103 << hart << hartHex << true << 0;
        QTest::addRow("%s 104", v) << i << 104 << hart << hartHex << false << 104;
        QTest::addRow("%s unknown code", v) << i << 7 << text << "QQS#OK ADR" << false << 7;
    }
}

void TestExchange::dispatchTable()
{
    QFETCH(int, via);
    QFETCH(int, code);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    QFETCH(bool, timer2Runs);
    QFETCH(int, pendingAfterDecode);

    const Via link = Via(via);
    if (link == Via::Serial) {
        openSerial();
        form->ComboBox2->setItemIndex(0);
    } else {
        connectTcp();
        form->ComboBox2->setItemIndex(1);
    }
    form->Memo10->setPlainText(QStringLiteral("before"));
    form->exchange->Timer2.setEnabled(false);
    form->exchange->AwaitReply(code, kr::Notice::Silent);
    this->reply(link, reply);

    QTRY_VERIFY_WITH_TIMEOUT(form->exchange->ReplyText == reply, 3000);
    QCOMPARE(form->Memo10->toPlainText(), shown);
    QVERIFY(!form->exchange->Timer3.enabled());
    QCOMPARE(form->exchange->Timer2.enabled(), timer2Runs);
    QCOMPARE(rxBytes(*form, int(reply.size())), reply);
    // The receive handlers never change the awaited code; Timer2's hand-over does.
    QTRY_VERIFY_WITH_TIMEOUT(!form->exchange->Timer2.enabled(), 2000);
    QCOMPARE(form->exchange->PendingReply, pendingAfterDecode);
}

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

void TestExchange::replyCutIntoTwoBlocks()
{
    openSerial();
    form->exchange->AwaitReply(kr::Reply::HartTyped, kr::Notice::Silent);
    QVERIFY(pty->write("FIRST-BLOCK"));
    QTest::qWait(250); // more than the 100 ms that ends a block
    QVERIFY(pty->write("SECOND"));
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, QByteArray("SECOND"), 4000);
    QCOMPARE(form->Memo10->toPlainText(), kr::HexDump(reinterpret_cast<const std::uint8_t *>("SECOND"), 6));
    // RxBytes holds the second block first, then the tail of the first.
    QCOMPARE(rxBytes(*form, 11), QByteArray("SECOND-BLOCK").left(6) + QByteArray("BLOCK"));
}

void TestExchange::longSerialBlock()
{
    openSerial();
    QByteArray block;
    for (int i = 0; i < 600; ++i)
        block.append(char(i % 251));
    form->exchange->AwaitReply(kr::Reply::HartTyped, kr::Notice::Silent);
    QVERIFY(pty->write(block));
    QTRY_VERIFY_WITH_TIMEOUT(!form->Memo10->toPlainText().isEmpty(), 4000);
    QCOMPARE(form->exchange->ReplyText, block.left(255));
    QCOMPARE(rxBytes(*form, ExchangeMemory::RxSize), block.left(ExchangeMemory::RxSize));
    QCOMPARE(form->Memo10->toPlainText(), kr::HexDump(reinterpret_cast<const std::uint8_t *>(block.constData()), 255));
}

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

void TestExchange::timeoutNotices_data()
{
    QTest::addColumn<int>("notice");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("1") << 1 << QStringList{QStringLiteral("Connection timeout!")};
    QTest::newRow("2") << 2 << QStringList{QStringLiteral("!")};
    QTest::newRow("3") << 3 << QStringList{};
}

void TestExchange::timeoutNotices()
{
    QFETCH(int, notice);
    QFETCH(QStringList, shown);
    form->exchange->AwaitReply(kr::Reply::SystemParameters, notice);
    QTRY_VERIFY_WITH_TIMEOUT(!form->exchange->Timer3.enabled(), 4000);
    QTest::qWait(100);
    QCOMPARE(boxes->texts(), shown);
    for (const auto &b : boxes->boxes) {
        QCOMPARE(b.kind, kr::BoxKind::Notice);
        QCOMPARE(b.caption, kr::programTitle());
    }
    // The timeout leaves the awaited reply and its notice as they were.
    QCOMPARE(form->exchange->PendingReply, kr::Reply::SystemParameters);
    QCOMPARE(form->exchange->TimeoutNotice, notice);
}

void TestExchange::lateReplyAfterTimeoutIsStillHandled()
{
    openSerial();
    form->exchange->AwaitReply(kr::Reply::HartTyped, kr::Notice::Bang);
    QTRY_COMPARE_WITH_TIMEOUT(boxes->texts(), QStringList{QStringLiteral("!")}, 4000);
    QVERIFY(pty->write("\xFF\x06"));
    QTRY_COMPARE_WITH_TIMEOUT(form->Memo10->toPlainText(), QStringLiteral("FF 06 "), 3000);
    QCOMPARE(boxes->boxes.size(), 1);
}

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
    QCOMPARE(pty->read(11), QByteArray("FIRSTSECOND"));
    // The answer to the first command is handled under the second's code.
    QVERIFY(pty->write("AB"));
    QTRY_COMPARE_WITH_TIMEOUT(form->Memo10->toPlainText(), QStringLiteral("41 42 "), 3000);
    QTest::qWait(3000);
    QVERIFY(boxes->boxes.isEmpty());
}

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

QTEST_MAIN(TestExchange)
#include "test_exchange.moc"
