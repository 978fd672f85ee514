// Faults on real links: the serial peer vanishes while a reply is awaited,
// the TCP peer resets the connection in the middle of a reply, and a
// megabyte of random bytes (with reply tags and HART frame starts strewn in)
// arrives on each link. Afterwards the window still answers and a normal
// exchange over a fresh link is decoded as usual.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "form1.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "quickreceive.h"
#include "serialport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

namespace {

const QByteArray systemQuery("QQQ#QX1#");
const QByteArray systemReply("QQQ#MD:2,C1:017,BA:310,PCBSN:00000000,001#");

} // namespace

class TestLinkFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void serialPeerVanishesWhileAwaited_data();
    void serialPeerVanishesWhileAwaited();
    void tcpPeerResetsInTheMiddleOfAReply();
    void randomMegabyte_data();
    void randomMegabyte();

private:
    // As the operator does it: pick the link, fill in its settings, open.
    void selectLink(int index);
    bool openSerial(PtyPair &pty);
    bool connectTcp(LoopbackServer &server);
    // Button23 ("System Parameters") answered in full by the peer; the
    // reply's values reach their controls through the real handlers.
    void normalExchange(const std::function<QByteArray(int)> &read, const std::function<bool(const QByteArray &)> &write);

    std::unique_ptr<BoxRecorder> boxes;
    std::unique_ptr<TForm1> form;
};

void TestLinkFaults::init()
{
    boxes = std::make_unique<BoxRecorder>();
    form = std::make_unique<TForm1>();
    form->show();
}

void TestLinkFaults::cleanup()
{
    form.reset();
    boxes.reset();
}

void TestLinkFaults::selectLink(int index)
{
    form->ComboBox2->setItemIndex(index);
    emit form->ComboBox2->changedByOperator();
}

bool TestLinkFaults::openSerial(PtyPair &pty)
{
    selectLink(0);
    form->SPREALCOM->setText(pty.slavePath());
    form->ComboBox11->setText(QStringLiteral("9600"));
    form->Button1->click();
    return pty.isValid() && form->PortOpen && form->Comm1->isOpen();
}

bool TestLinkFaults::connectTcp(LoopbackServer &server)
{
    selectLink(1);
    form->Edit2->setText(QStringLiteral("127.0.0.1"));
    form->Edit34->setText(QString::number(server.port()));
    form->Button8->click();
    return server.waitForClient()
        && QTest::qWaitFor([&] { return form->Label146->text() == QLatin1String("Connected"); }, 3000);
}

void TestLinkFaults::normalExchange(const std::function<QByteArray(int)> &read,
                                    const std::function<bool(const QByteArray &)> &write)
{
    form->MODEL->setItemIndex(0);
    form->Edit14->setText(QStringLiteral("001"));
    form->ComboBox8->setItemIndex(0);
    form->Button23->click();
    QCOMPARE(read(int(systemQuery.size())), systemQuery);
    QVERIFY(write(systemReply));
    QTRY_COMPARE(form->Edit14->text(), QStringLiteral("017"));
    QCOMPARE(form->MODEL->itemIndex(), 2);
    QCOMPARE(form->ComboBox8->itemIndex(), 3);
    QCOMPARE(form->ComboBox9->itemIndex(), 1);
    QCOMPARE(form->ComboBox1->itemIndex(), 0);
    QCOMPARE(form->exchange->PendingReply, kr::Reply::None);
}

void TestLinkFaults::serialPeerVanishesWhileAwaited_data()
{
    QTest::addColumn<QByteArray>("partial");
    QTest::newRow("before any byte") << QByteArray();
    QTest::newRow("in the middle of the reply") << QByteArray("QQQ#MD:2,C1:0");
}

void TestLinkFaults::serialPeerVanishesWhileAwaited()
{
    QFETCH(QByteArray, partial);
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(openSerial(*pty));
    form->Button23->click();
    QCOMPARE(pty->read(int(systemQuery.size())), systemQuery);
    if (!partial.isEmpty()) {
        QVERIFY(pty->write(partial));
        // Without handling events: the port's reader takes the bytes and cuts
        // the block after 100 ms of silence; its delivery waits in the queue.
        QThread::msleep(400);
    }
    pty->closeMaster();
    pty->closeKeptSlave();

    if (!partial.isEmpty()) {
        // What had come is shown and decoded; the field cut short is not.
        QTRY_COMPARE(form->Memo10->toPlainText(), QString::fromLatin1(partial));
        QTRY_COMPARE(form->MODEL->itemIndex(), 2);
        QCOMPARE(form->Edit14->text(), QStringLiteral("001"));
    }
    // The window answers: the buffer clears, a new request goes nowhere and
    // times out with its notice, once.
    form->Button26->click();
    QCOMPARE(form->Memo10->toPlainText(), QString());
    form->Button23->click();
    QCOMPARE(form->Edit8->text(), QString::fromLatin1(systemQuery));
    QTRY_COMPARE_WITH_TIMEOUT(boxes->texts(), QStringList{QStringLiteral("!")}, 5000);
    QTest::qWait(200);
    QCOMPARE(boxes->texts(), QStringList{QStringLiteral("!")});
    QVERIFY(!form->exchange->Timer3.enabled());

    // Close, then open again on a new line: a normal exchange works.
    form->Button1->click();
    QVERIFY(!form->PortOpen && !form->Comm1->isOpen());
    pty = std::make_unique<PtyPair>();
    QVERIFY(openSerial(*pty));
    normalExchange([&](int n) { return pty->read(n); }, [&](const QByteArray &b) { return pty->write(b); });
    QCOMPARE(boxes->texts(), QStringList{QStringLiteral("!")});
}

void TestLinkFaults::tcpPeerResetsInTheMiddleOfAReply()
{
    LoopbackServer server;
    QVERIFY(connectTcp(server));
    form->Button23->click();
    QCOMPARE(server.read(int(systemQuery.size())), systemQuery);
    const QByteArray partial("QQQ#MD:2,C1:0");
    QVERIFY(server.write(partial));
    server.resetClient();

    // The bytes that came before the reset are read, shown and decoded; the
    // next read meets the reset, which is reported and ends the connection.
    QTRY_COMPARE_WITH_TIMEOUT(boxes->texts(),
                              QStringList{QStringLiteral("Windows socket error: Connection reset by peer (104), on API 'recv'")},
                              5000);
    QCOMPARE(form->Memo10->toPlainText(), QString::fromLatin1(partial));
    QTRY_VERIFY(!form->ClientSocket1->active());
    QTRY_COMPARE(form->Label146->text(), QStringLiteral("Disconnected"));
    QTRY_COMPARE(form->MODEL->itemIndex(), 2);
    QCOMPARE(form->Edit14->text(), QStringLiteral("001"));

    // The window answers, and connecting again gives a working link.
    form->Button26->click();
    QCOMPARE(form->Memo10->toPlainText(), QString());
    boxes->clear();
    QVERIFY(connectTcp(server));
    normalExchange([&](int n) { return server.read(n); }, [&](const QByteArray &b) { return server.write(b); });
    QCOMPARE(boxes->texts(), QStringList());
}

void TestLinkFaults::randomMegabyte_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("serial") << true;
    QTest::newRow("tcp") << false;
}

void TestLinkFaults::randomMegabyte()
{
    QFETCH(bool, serial);
    PtyPair pty;
    LoopbackServer server;
    QVERIFY(serial ? openSerial(pty) : connectTcp(server));

    constexpr int chunkSize = 4096, chunkCount = 256; // 1 MB
    const ProcessFigures before = ProcessFigures::now();
    QByteArray sentDigest;
    {
        QuickReceive quick(*form);
        QCryptographicHash sent(QCryptographicHash::Sha1);
        QRandomGenerator random(20261211);
        // Every code the receive path and the decoders know, in turn.
        const qint32 codes[] = {kr::Reply::HartIdentity,  kr::Reply::HartVariables,    kr::Reply::HartTyped,
                                kr::Reply::Acknowledge,   kr::Reply::ChannelCount,     kr::Reply::SystemParameters,
                                kr::Reply::ChannelTypes1, kr::Reply::ChannelTypes2,    kr::Reply::HartParameters,
                                kr::Reply::None};
        const QByteArray pieces[] = {"QQ", "MD:", "C1:", "BA:", "BE1:", "BE2:", "FMW:", "HART:", "\xFF\x06", "\xFF\x86"};
        for (int c = 0; c < chunkCount; ++c) {
            QByteArray chunk(chunkSize, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunkSize / 4);
            for (int k = 0; k < 8; ++k) {
                const QByteArray &piece = pieces[random.bounded(int(std::size(pieces)))];
                chunk.replace(random.bounded(chunkSize - 8), piece.size(), piece);
            }
            sent.addData(chunk);
            form->exchange->awaitReplyKeepingInterval(codes[c % std::size(codes)], kr::Notice::Silent);
            QVERIFY(serial ? pty.write(chunk) : server.write(chunk));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(quick.bytes, qint64(chunkSize) * chunkCount, 30000);
        QCOMPARE(quick.digest(), sent.result());
        QVERIFY(quick.chunks > 1);
        sentDigest = sent.result();
    }
    QCoreApplication::processEvents();
    const ProcessFigures after = ProcessFigures::now();
    QCOMPARE(after.threads, before.threads);
    QCOMPARE(after.descriptors, before.descriptors);
    if (residentMemoryIsMeaningful)
        QVERIFY2(after.residentKb - before.residentKb < 50 * 1024,
                 qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(after.residentKb - before.residentKb)));
    // Only conversion errors of fields that happened to follow a tag.
    for (const QString &text : boxes->texts())
        QVERIFY2(text.endsWith(QLatin1String("is not a valid integer value.")), qPrintable(text));
    boxes->clear();

    // The link carries a normal exchange through the window's own handlers.
    if (serial)
        normalExchange([&](int n) { return pty.read(n); }, [&](const QByteArray &b) { return pty.write(b); });
    else
        normalExchange([&](int n) { return server.read(n); }, [&](const QByteArray &b) { return server.write(b); });
    QCOMPARE(boxes->texts(), QStringList());
}

QTEST_MAIN(TestLinkFaults)
#include "test_link_faults.moc"
