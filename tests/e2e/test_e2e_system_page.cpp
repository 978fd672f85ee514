// The page "System Parameter" end to end: the window in this process, the
// built kr400m-sim as a separate process, over its pseudo-terminal and over
// loopback TCP. Each setting changes the simulated gateway and the following
// query shows it; the communication query shows the channel groups of the
// gateway's channel count; an unanswering gateway gives the notices; a reply
// cut in two blocks leaves the decoders only the second one over serial.
#include "setthenquery.h"
#include "simprocess.h"
#include "toolwindow.h"

#include <QtTest>

using namespace e2e;

namespace {

// The RS485 cases change the gateway's line settings and go on talking at
// the old ones: the simulator answers whatever the line settings.
const QStringList Gateway32{QStringLiteral("--channels"), QStringLiteral("32"), QStringLiteral("--any-line")};

// Builds a set command from the keyword and the types, each padded to two digits, separated by
// commas and closed by '#'; for example "BE1" with {5, 12} gives "QQS#BE1:05,12#". Sixteen types
// give 8 + 16 × 3 = 56 bytes.
QByteArray typesCommand(const char *keyword, const QList<int> &types)
{
    QByteArray c = QByteArray("QQS#") + keyword + ':';
    for (int i = 0; i < types.size(); ++i)
        c += QByteArray::number(types[i]).rightJustified(2, '0') + (i + 1 < types.size() ? "," : "#");
    return c;
}

// Pairs each type with the control "Biao<n>", counting up from firstChannel; for example 17 with
// {3, 8} gives Biao17 = "3" and Biao18 = "8".
Fields typeFields(int firstChannel, const QList<int> &types)
{
    Fields f;
    for (int i = 0; i < types.size(); ++i)
        f.append({QStringLiteral("Biao%1").arg(firstChannel + i), QString::number(types[i])});
    return f;
}

} // namespace

// Qt Test class in which each test slot runs once per row of its _data slot. The built simulator
// is reached as a separate process through the shared pool.
class TestE2eSystemPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void setThenQuery_data();
    void setThenQuery();
    void communicationQuery_data();
    void communicationQuery();
    void silentGateway_data();
    void silentGateway();
    void splitReply_data();
    void splitReply();
    void linkClosedAndReopened_data();
    void linkClosedAndReopened();

private:
    // Gives each test a simulator started with the arguments it asks for; cleanupTestCase stops
    // them all.
    SimPool pool;
};

// QSKIP here skips every test of the class when the build defines no simulator executable.
void TestE2eSystemPage::initTestCase()
{
#ifndef KR_SIM_EXECUTABLE
    QSKIP("kr400m-sim is not built");
#endif
}

void TestE2eSystemPage::cleanupTestCase()
{
    // stopAll returns one text per simulator that did not stop properly, and the test fails
    // listing them.
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

// Each row lists, in the order of the columns that addSetThenQueryColumns adds: the simulator
// arguments and link, the commands preset on the gateway, the fields entered, the set button, two
// flags, the expected request and reply, then the query button, its request, the fields and the
// reply text the query must show.
void TestE2eSystemPage::setThenQuery_data()
{
    addSetThenQueryColumns();
    const QByteArray QX1 = "QQQ#QX1#", QX2 = "QQQ#QX2#", QX3 = "QQQ#QX3#";
    for (Link link : {Link::Serial, Link::Tcp}) {
        // Serial and TCP rows use different values, and each value differs from its preset, so a
        // query can only show it if this row's setting took effect.
        const bool s = link == Link::Serial;

        // Over TCP the address is entered as "$7B", which the window sends as 123; the query must
        // then show "123" and a reply holding "C1:123".
        const QByteArray adr = s ? "QQS#ADR:017#" : "QQS#ADR:123#";
        newSetThenQueryRow(QStringLiteral("slave address"), link)
            << Gateway32 << link << QByteArrayList{"QQS#ADR:200#"}
            << Fields{{"Edit14", s ? "17" : "$7B"}} << "Button29" << false << false << adr << "QQS#OK " + adr.mid(4)
            << "Button23" << QX1 << Fields{{"Edit14", s ? "017" : "123"}} << "C1:" + adr.mid(8, 3);

        // An address of 1000 goes out as "ADR::00", the gateway refuses it, and the later query
        // still shows the preset 045.
        newSetThenQueryRow(QStringLiteral("slave address 1000 refused"), link)
            << Gateway32 << link << QByteArrayList{"QQS#ADR:045#"} << Fields{{"Edit14", "1000"}} << "Button29" << false
            << false << QByteArray("QQS#ADR::00#") << QByteArray("QQE#ERR BAD VALUE ADR#") << "Button23" << QX1
            << Fields{{"Edit14", "045"}} << QByteArray("C1:045");

        // The three combo indices reappear as the digits of the BA value, for example 4, 2, 1
        // gives "BA:421".
        const Fields rs485 = s ? Fields{{"ComboBox8", "4"}, {"ComboBox9", "2"}, {"ComboBox1", "1"}}
                               : Fields{{"ComboBox8", "5"}, {"ComboBox9", "1"}, {"ComboBox1", "0"}};
        const QByteArray ba = s ? "QQS#BA:421#" : "QQS#BA:510#";
        newSetThenQueryRow(QStringLiteral("RS485 parameters"), link)
            << Gateway32 << link << QByteArrayList{"QQS#BA:300#"} << rs485 << "Button9" << false << false << ba
            << "QQS#OK " + ba.mid(4) << "Button23" << QX1 << rs485 << ba.mid(4, 6);

        // md.mid(4, 4) is the part the query reply must hold, for example "MD:2".
        const QByteArray md = s ? "QQS#MD:2#" : "QQS#MD:3#";
        newSetThenQueryRow(QStringLiteral("communication mode"), link)
            << Gateway32 << link << QByteArrayList{"QQS#MD:0#"} << Fields{{"MODEL", s ? "2" : "3"}} << "Button24"
            << false << false << md << "QQS#OK " + md.mid(4) << "Button23" << QX1 << Fields{{"MODEL", s ? "2" : "3"}}
            << md.mid(4, 4);

        // Each sequence wraps modulo 23, so every type lies in 0..22 and fits two digits; on
        // serial, low runs 1, 8, 15, 22, 6, …
        QList<int> low, high;
        for (int k = 0; k < 16; ++k) {
            low << (k * 7 + (s ? 1 : 4)) % 23;
            high << (k * 5 + (s ? 2 : 9)) % 23;
        }
        const QByteArray be1 = typesCommand("BE1", low), be2 = typesCommand("BE2", high);
        // The gateway starts with sixteen 5s. be1.mid(4, size - 5) strips "QQS#" and the closing
        // '#', leaving the 51 bytes "BE1:…" that the QX2 reply must contain.
        newSetThenQueryRow(QStringLiteral("instrument types 1-16"), link)
            << Gateway32 << link << QByteArrayList{typesCommand("BE1", QList<int>(16, 5))} << typeFields(1, low)
            << "Button3" << false << false << be1 << "QQS#OK " + be1.mid(4) << "Button5" << QX2 << typeFields(1, low)
            << be1.mid(4, be1.size() - 5);
        newSetThenQueryRow(QStringLiteral("instrument types 17-32"), link)
            << Gateway32 << link << QByteArrayList{typesCommand("BE2", QList<int>(16, 5))} << typeFields(17, high)
            << "Button4" << false << false << be2 << "QQS#OK " + be2.mid(4) << "Button12" << QX3
            << typeFields(17, high) << be2.mid(4, be2.size() - 5);

        // Lists never chosen send "0/", which the gateway refuses whole.
        QByteArray untouched = "QQS#BE1:";
        // Sixteen "0/" entries joined by commas and closed by '#': the request sent when no field
        // was entered.
        for (int k = 0; k < 16; ++k)
            untouched += k < 15 ? "0/," : "0/#";
        // After the refusal, the query still reads the preset sevens; mid(4, 51) is the same
        // "BE1:07,…,07" slice as above.
        newSetThenQueryRow(QStringLiteral("untouched instrument types refused"), link)
            << Gateway32 << link << QByteArrayList{typesCommand("BE1", QList<int>(16, 7))} << Fields{} << "Button3"
            << false << false << untouched << QByteArray("QQE#ERR BAD VALUE BE1#") << "Button5" << QX2
            << typeFields(1, QList<int>(16, 7)) << typesCommand("BE1", QList<int>(16, 7)).mid(4, 51);

        // Three presets move the address, mode and line settings away from their initial values.
        // After RESET, the query must show MD:0, address 001 and BA:300, matching combo indices 3,
        // 0, 0.
        newSetThenQueryRow(QStringLiteral("parameter initialization"), link)
            << Gateway32 << link << QByteArrayList{"QQS#ADR:200#", "QQS#MD:3#", "QQS#BA:521#"} << Fields{} << "Button30"
            << false << false << QByteArray("QQS#RESET#") << QByteArray("QQS#OK RESET#") << "Button23" << QX1
            << Fields{{"MODEL", "0"}, {"Edit14", "001"}, {"ComboBox8", "3"}, {"ComboBox9", "0"}, {"ComboBox1", "0"}}
            << QByteArray("MD:0,C1:001,BA:300,");

        // The factory identification goes out on the serial port whatever
        // the link selector says; the query's reply carries it back.
        const QByteArray id = s ? "12345678,102" : "00000042,104";
        // PCBSN 42 goes out zero-padded to eight digits. Only the reply text is checked after the
        // query, no fields.
        newSetThenQueryRow(QStringLiteral("factory identification"), link)
            << Gateway32 << link << QByteArrayList{"KRTECH#PCBSN:1,1#"}
            << Fields{{"PCBSN", s ? "12345678" : "42"}, {"JIANZHI", s ? "10" : "12"}} << "Button53" << true << false
            << "KRTECH#PCBSN:" + id + "#" << "KRT#OK PCBSN:" + id + "#" << "Button23" << QX1 << Fields{}
            << "PCBSN:" + id + "#";
    }
}

// Runs the current row of setThenQuery_data against a simulator from the pool.
void TestE2eSystemPage::setThenQuery()
{
    runSetThenQuery(pool);
}

// The channel count decides which channel groups and their labels and buttons the page shows.
// "Query(1-16)" (Button5) and Button3 stay visible for every count.
void TestE2eSystemPage::communicationQuery_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("hidden");

    const QStringList queries{"Button5", "Button3"};
    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *on = link == Link::Serial ? ", serial" : ", tcp";
        QTest::newRow(qPrintable(QStringLiteral("8 channels") + on))
            << 8 << link << QStringList{"GroupBox5", "Label10"} + queries
            << QStringList{"GroupBox7", "GroupBox9", "GroupBox11", "Label16", "Label53", "Label72", "Button12", "Button4"};
        QTest::newRow(qPrintable(QStringLiteral("16 channels") + on))
            << 16 << link << QStringList{"GroupBox5", "GroupBox7", "Label10", "Label16"} + queries
            << QStringList{"GroupBox9", "GroupBox11", "Label53", "Label72", "Button12", "Button4"};
        QTest::newRow(qPrintable(QStringLiteral("32 channels") + on))
            << 32 << link
            << QStringList{"GroupBox5", "GroupBox7", "GroupBox9", "GroupBox11", "Label10", "Label16", "Label53",
                           "Label72", "Button12", "Button4"} + queries
            << QStringList{};
    }
}

void TestE2eSystemPage::communicationQuery()
{
    QFETCH(int, channels);
    QFETCH(Link, link);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, hidden);

    // The simulator is started with the row's channel count. The next check confirms that it
    // reports that count.
    SimProcess *sim = pool.get({QStringLiteral("--channels"), QString::number(channels)});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    QCOMPARE(sim->gatewayLine(), QStringLiteral("%1 channels").arg(channels));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));

    // mark() fixes a point in the simulator's log, so waitRequest only finds requests sent after
    // it.
    const int from = sim->mark();
    E2E_DO(w.click(w.form->Button6));
    // The send box shows the request the window put on the link.
    QCOMPARE(w.form->Edit8->text(), QStringLiteral("QQQ#QV#"));
    // The simulator logs requests under "pty" for the serial link and "tcp" for the socket. A
    // negative index means the request never arrived.
    const int rx = sim->waitRequest(link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty"), "QQQ#QV#", from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    const QByteArray reply = sim->reply(rx);
    // Bytes 8 and 9 of the reply carry the channel count as two digits; for example "QQQ#CHN:32#"
    // gives "32", and 8 channels give "08".
    QCOMPARE(reply.mid(8, 2), QByteArray::number(channels).rightJustified(2, '0'));
    QTRY_COMPARE_WITH_TIMEOUT(w.memo(), latin1(reply), 3000);
    for (const QString &name : visible)
        QVERIFY2(w.control(name)->isVisible(), qPrintable(name + QStringLiteral(" hidden")));
    for (const QString &name : hidden)
        QVERIFY2(w.control(name)->isHidden(), qPrintable(name + QStringLiteral(" shown")));
    // An answered query stops the reply timer, and the pending reply kind stays ChannelCount.
    QVERIFY(!w.exchange().Timer3.enabled());
    QCOMPARE(w.exchange().PendingReply, kr::Reply::ChannelCount);
    E2E_DO(w.noBoxes());
}

// Each row names the button, the request the gateway must log, and the notices expected once the
// wait runs out; the slave address setting expects none.
void TestE2eSystemPage::silentGateway_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("notices");

    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *on = link == Link::Serial ? ", serial" : ", tcp";
        QTest::newRow(qPrintable(QStringLiteral("communication query") + on))
            << link << "Button6" << QByteArray("QQQ#QV#") << QStringList{"Connection timeout!"};
        QTest::newRow(qPrintable(QStringLiteral("system parameters") + on))
            << link << "Button23" << QByteArray("QQQ#QX1#") << QStringList{"!"};
        QTest::newRow(qPrintable(QStringLiteral("slave address") + on))
            << link << "Button29" << QByteArray("QQS#ADR:001#") << QStringList{};
    }
}

// The gateway logs every request and answers none: after the 3000 ms wait the
// queries give their notice, settings nothing.
void TestE2eSystemPage::silentGateway()
{
    QFETCH(Link, link);
    QFETCH(QString, button);
    QFETCH(QByteArray, request);
    QFETCH(QStringList, notices);

    SimProcess *sim = pool.get({QStringLiteral("--channels"), QStringLiteral("32"), QStringLiteral("--silent")});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));

    const int from = sim->mark();
    E2E_DO(w.click(buttonNamed(w, button)));
    const int rx = sim->waitRequest(link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty"), request, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    // The simulator's note for the request confirms it chose not to answer.
    QVERIFY2(sim->note(rx).endsWith(QLatin1String("silent: no answer")), qPrintable(sim->note(rx)));
    // The timer runs while the window waits, and must stop within 5000 ms, which covers the 3000
    // ms wait.
    QVERIFY(w.exchange().Timer3.enabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.exchange().Timer3.enabled(), 5000);
    QCOMPARE(w.boxes.texts(), notices);
    for (const RecordedBox &b : w.boxes.boxes)
        QCOMPARE(b.kind, kr::BoxKind::Notice);
    // No reply block follows the request, so the receive box stays empty.
    QVERIFY(sim->replyBlocks(rx, 1, 0).isEmpty());
    QCOMPARE(w.memo(), QString());
}

void TestE2eSystemPage::splitReply_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<Fields>("shown");       // blanked before, compared after
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("hidden");

    // All four channel groups; with 32 channels each is expected to be shown after a whole reply.
    const QStringList groups{"GroupBox5", "GroupBox7", "GroupBox9", "GroupBox11"};
    // Blank values written into the fields before the query. Over serial they must still be blank
    // afterwards.
    const Fields systemFields{{"MODEL", "-1"}, {"Edit14", ""}, {"ComboBox8", "-1"}, {"ComboBox9", "-1"}, {"ComboBox1", "-1"}};
    // The values that a whole QX1 reply from a freshly started gateway fills in over TCP.
    const Fields initialSystem{{"MODEL", "0"}, {"Edit14", "001"}, {"ComboBox8", "3"}, {"ComboBox9", "0"}, {"ComboBox1", "0"}};

    // Over serial the 200 ms pause cuts the reply into two blocks, and each
    // block replaces the capture: the receive box and the decoder see only
    // the second. The first block of "QQQ#CHN:32#" is "QQQ#C", too short for
    // a count, so every group goes, "Query(1-16)" with them.
    QTest::newRow("communication query, serial")
        << Link::Serial << "Button6" << QByteArray("QQQ#QV#") << Fields{} << QStringList{"Button3"}
        << groups + QStringList{"Button5", "Button12", "Button4", "Label16", "Label53", "Label72"};
    // The second block alone changes none of the blanked fields.
    QTest::newRow("system parameters, serial")
        << Link::Serial << "Button23" << QByteArray("QQQ#QX1#") << systemFields << QStringList{} << QStringList{};
    QTest::newRow("slave address, serial")
        << Link::Serial << "Button29" << QByteArray("QQS#ADR:001#") << Fields{} << QStringList{} << QStringList{};
    // Over TCP the 500 ms hold before reading takes both blocks together.
    QTest::newRow("communication query, tcp")
        << Link::Tcp << "Button6" << QByteArray("QQQ#QV#") << Fields{}
        << groups + QStringList{"Button5", "Button3", "Button12", "Button4"} << QStringList{};
    QTest::newRow("system parameters, tcp")
        << Link::Tcp << "Button23" << QByteArray("QQQ#QX1#") << initialSystem << QStringList{} << QStringList{};
    QTest::newRow("slave address, tcp")
        << Link::Tcp << "Button29" << QByteArray("QQS#ADR:001#") << Fields{} << QStringList{} << QStringList{};
}

void TestE2eSystemPage::splitReply()
{
    QFETCH(Link, link);
    QFETCH(QString, button);
    QFETCH(QByteArray, request);
    QFETCH(Fields, shown);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, hidden);

    // The simulator waits 200 ms between the two blocks of each reply.
    SimProcess *sim = pool.get({QStringLiteral("--channels"), QStringLiteral("32"), QStringLiteral("--split-ms"),
                                QStringLiteral("200")});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    // Blanking the fields first means any value found later came from this reply.
    w.blank(shown);

    const int from = sim->mark();
    E2E_DO(w.click(buttonNamed(w, button)));
    const int rx = sim->waitRequest(link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty"), request, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    // Waits until the simulator has logged both blocks of its reply.
    const QList<QByteArray> blocks = sim->replyBlocks(rx, 2);
    QCOMPARE(blocks.size(), 2);
    const QByteArray whole = blocks[0] + blocks[1];
    // Over TCP, replies to set commands appear without their first four bytes, so the expected
    // text drops them; replies to queries appear whole.
    const bool ack = request.startsWith("QQS#");

    QString expected;
    if (link == Link::Serial)
        expected = latin1(blocks[1]);
    else
        expected = latin1(ack ? whole.mid(4) : whole);
    QTRY_COMPARE_WITH_TIMEOUT(w.memo(), expected, 4000);
    // Waits for the decoder before the fields and controls are compared.
    E2E_DO(w.waitDecoded());
    // Nothing further arrives to change what the window shows.
    QTest::qWait(400);
    QCOMPARE(w.memo(), expected);
    E2E_DO(w.compare(shown));
    for (const QString &name : visible)
        QVERIFY2(w.control(name)->isVisible(), qPrintable(name + QStringLiteral(" hidden")));
    for (const QString &name : hidden)
        QVERIFY2(w.control(name)->isHidden(), qPrintable(name + QStringLiteral(" shown")));
    E2E_DO(w.noBoxes());
}

void TestE2eSystemPage::linkClosedAndReopened_data()
{
    QTest::addColumn<Link>("link");
    // Rows cover closing the serial port, disconnecting TCP from the window, and the gateway
    // closing the TCP connection.
    QTest::addColumn<bool>("gatewayDrops");   // the gateway ends the connection itself

    QTest::newRow("serial: Close, Open") << Link::Serial << false;
    QTest::newRow("tcp: Disconnect, Connect") << Link::Tcp << false;
    QTest::newRow("tcp: dropped by the gateway, Connect") << Link::Tcp << true;
}

// A query on a link the operator has closed reaches nobody and times out
// with its notice; the link opened again carries the next one.
void TestE2eSystemPage::linkClosedAndReopened()
{
    QFETCH(Link, link);
    QFETCH(bool, gatewayDrops);

    // The dropping gateway gets "--drop-after 1" instead of the usual 32-channel arguments.
    SimProcess *sim = pool.get(gatewayDrops ? QStringList{"--drop-after", "1"} : Gateway32);
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    const QString kind = link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty");

    // Blanks the address box, sends QX1 and waits for the reply in the receive box. The address
    // then having three characters, such as "001", proves this reply filled it.
    const auto queryAnswered = [&] {
        w.blank({{"Edit14", ""}});
        const int from = sim->mark();
        E2E_DO(w.click(w.form->Button23));
        const int rx = sim->waitRequest(kind, "QQQ#QX1#", from);
        QVERIFY2(rx >= 0, qPrintable(sim->logText()));
        QTRY_COMPARE_WITH_TIMEOUT(w.memo(), latin1(sim->reply(rx)), 3000);
        E2E_DO(w.waitDecoded());
        QCOMPARE(w.form->Edit14->text().size(), 3);
    };
    E2E_DO(queryAnswered());
    // Button26 empties the receive box, so nothing earlier lingers there.
    E2E_DO(w.click(w.form->Button26));
    QCOMPARE(w.memo(), QString());

    // Requests logged after this point would have crossed the closed link.
    const int closedAt = sim->mark();
    if (link == Link::Serial) {
        E2E_DO(w.click(w.form->Button1));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Open"));
        QVERIFY(!w.form->PortOpen);
    } else if (gatewayDrops) {
        QTRY_COMPARE(w.form->Label146->text(), QStringLiteral("Disconnected"));
        QVERIFY(!w.form->ClientSocket1->active());
    } else {
        E2E_DO(w.click(w.form->Button11));
        QCOMPARE(w.form->Label146->text(), QStringLiteral("Disconnected state"));
        QVERIFY(!w.form->ClientSocket1->active());
    }
    // The query goes out on the closed link. The timer must run out with the "!" notice, and the
    // gateway must log no QX1 after closedAt.
    E2E_DO(w.click(w.form->Button23));
    QTRY_VERIFY_WITH_TIMEOUT(!w.exchange().Timer3.enabled(), 5000);
    QCOMPARE(w.boxes.texts(), QStringList{"!"});
    QVERIFY2(!sim->anyRequest("QQQ#QX1#", closedAt), qPrintable(sim->logText()));
    // Clearing the notices lets the final noBoxes check cover only the reopened link.
    w.boxes.clear();

    if (link == Link::Serial) {
        E2E_DO(w.click(w.form->Button1));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Close"));
    } else {
        // Button8 reconnects, and the label must return to "Connected" before the query is
        // repeated.
        E2E_DO(w.click(w.form->Button8));
        QTRY_COMPARE(w.form->Label146->text(), QStringLiteral("Connected"));
    }
    E2E_DO(queryAnswered());
    E2E_DO(w.noBoxes());
}

// Generates main(), which runs every test slot of the class in order.
QTEST_MAIN(TestE2eSystemPage)
#include "test_e2e_system_page.moc"
