// The session core's judgement of HART exchanges (hartexchangemeter.h), as
// the exporter's counters and the watch's summary take it: a table of what
// came back for a request (a whole reply, one behind noise, one with a bad
// checksum, one reporting a communication error, part of one, noise,
// nothing) and how each is judged, with the answer's status byte; and the
// meter over a trace: only channels' exchanges are reported, each when the
// next request goes or when it is finished, the time runs to the whole reply
// (not to the finish), and an exchange dropped because the link went away is
// not reported at all.
#include "hartexchangemeter.h"

#include <QtTest>
#include <QThread>

using kr::HartExchangeOutcome;

Q_DECLARE_METATYPE(HartExchangeOutcome)

namespace {

// A reply frame from the instrument at long address A6 06 12 34 56.
QByteArray reply(int code, int status, const QByteArray &payload = QByteArray::fromHex("0C42CB0000"))
{
    QByteArray body = QByteArray::fromHex("86A606123456");
    body.append(char(1));
    body.append(char(payload.size() + 2));
    body.append(char(code));
    body.append(char(status));
    body.append(payload);
    std::uint8_t x = 0;
    for (char c : body)
        x ^= std::uint8_t(c);
    return QByteArray(5, char(0xFF)) + body + char(x);
}

QByteArray badChecksum(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.back() ^ 0x5A);
    return frame;
}

} // namespace

class TestExchangeMeter : public QObject {
    Q_OBJECT
private slots:
    void judged_data();
    void judged();
    void meterOverATrace();
};

void TestExchangeMeter::judged_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<HartExchangeOutcome>("outcome");
    QTest::addColumn<int>("status"); // -1: none reported
    QTest::newRow("a whole reply") << reply(0, 0x00) << HartExchangeOutcome::Answer << 0x00;
    QTest::newRow("with status bits") << reply(0, 0x91) << HartExchangeOutcome::Answer << 0x91;
    QTest::newRow("an error response code is still an answer") << reply(64, 0x10, {}) << HartExchangeOutcome::Answer << 0x10;
    QTest::newRow("behind noise") << QByteArray::fromHex("00FF13") + reply(0, 0x40) << HartExchangeOutcome::Answer << 0x40;
    QTest::newRow("a bad checksum") << badChecksum(reply(0, 0)) << HartExchangeOutcome::ChecksumError << -1;
    QTest::newRow("a bad checksum, then a whole reply") << badChecksum(reply(0, 0)) + reply(0, 0x20)
                                                         << HartExchangeOutcome::Answer << 0x20;
    QTest::newRow("communication error") << reply(0x88, 0, {}) << HartExchangeOutcome::CommunicationError << -1;
    QTest::newRow("part of a reply") << reply(0, 0).chopped(3) << HartExchangeOutcome::NoAnswer << -1;
    QTest::newRow("noise") << QByteArray::fromHex("FFFF86A6") << HartExchangeOutcome::NoAnswer << -1;
    QTest::newRow("nothing") << QByteArray() << HartExchangeOutcome::NoAnswer << -1;
}

void TestExchangeMeter::judged()
{
    QFETCH(QByteArray, received);
    QFETCH(HartExchangeOutcome, outcome);
    QFETCH(int, status);
    std::optional<std::uint8_t> got = std::uint8_t(0xEE);
    QCOMPARE(kr::judgeHartAnswer(received, &got), outcome);
    QCOMPARE(got.has_value(), status >= 0);
    if (status >= 0)
        QCOMPARE(int(*got), status);
}

void TestExchangeMeter::meterOverATrace()
{
    QList<kr::HartExchangeRecord> records;
    kr::HartExchangeMeter meter([&](const kr::HartExchangeRecord &r) { records.append(r); });

    // A gateway query (channel 0) is not reported.
    meter.traced(true, "QQQ#QV#");
    meter.traced(false, "QQQ#QV:08#");
    meter.setChannel(3);
    QVERIFY(records.isEmpty());

    // A reply in two blocks, then a pause before the exchange is finished:
    // the time runs to the whole reply.
    meter.traced(true, QByteArray("request 1"));
    const QByteArray whole = reply(0, 0x80);
    meter.traced(false, whole.left(7));
    meter.traced(false, whole.mid(7));
    QThread::msleep(120);
    QVERIFY(records.isEmpty()); // the query, ended by this request, was not reported
    meter.finish();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].channel, 3);
    QCOMPARE(records[0].outcome, HartExchangeOutcome::Answer);
    QCOMPARE(int(*records[0].deviceStatus), 0x80);
    QVERIFY2(records[0].seconds < 0.1, qPrintable(QString::number(records[0].seconds)));
    QVERIFY(meter.lastGotBytes());

    // Nothing comes: the time runs to the finish; the next request ends it.
    meter.traced(true, QByteArray("request 2"));
    QThread::msleep(60);
    meter.setChannel(4);
    meter.traced(true, QByteArray("request 3"));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].channel, 3);
    QCOMPARE(records[1].outcome, HartExchangeOutcome::NoAnswer);
    QVERIFY(!records[1].deviceStatus);
    QVERIFY2(records[1].seconds >= 0.06, qPrintable(QString::number(records[1].seconds)));
    QVERIFY(!meter.lastGotBytes());

    // Dropped (the link went away): not reported, and finishing again does nothing.
    meter.discard();
    meter.finish();
    QCOMPARE(records.size(), 2);
}

QTEST_GUILESS_MAIN(TestExchangeMeter)
#include "test_exchange_meter.moc"
