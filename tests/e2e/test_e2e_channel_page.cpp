// The page "Channel Parameter" end to end against the built kr400m-sim, over
// its pseudo-terminal and over loopback TCP: the HART parameters and the
// flow-unit switch of a channel are set and read back, refusals leave the
// gateway as it was, an unanswering gateway gives the query's notice, and a
// reply cut in two over serial leaves the decoder a block without "QQ".
#include "setthenquery.h"
#include "simprocess.h"
#include "toolwindow.h"

#include <QtTest>

using namespace e2e;

namespace {

// Argument list for a simulator with 32 channels. SimPool keys its processes by the whole list, so
// every row and case that passes this same list shares one running simulator.
const QStringList Gateway32{QStringLiteral("--channels"), QStringLiteral("32")};

// Builds the HART parameter query for a channel, padded to two digits: channel 3 gives "QQQ#QH03#"
// and channel 32 gives "QQQ#QH32#". rightJustified only pads and never cuts, so a three-digit
// number would stay three digits.
QByteArray hartQuery(int channel)
{
    return "QQQ#QH" + QByteArray::number(channel).rightJustified(2, '0') + "#";
}

// ComboBox41 is selected by a zero-based index, so channel 1 is entered as "0" and channel 9 as
// "8".
Fields channel(int number)
{
    return {{"ComboBox41", QString::number(number - 1)}};
}

} // namespace

// Each case starts its simulator from the pool with its own argument list. Every window talks to
// the one process for that list, and cleanupTestCase then demands that each of them still ends
// cleanly.
class TestE2eChannelPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void setThenQuery_data();
    void setThenQuery();
    void silentGateway_data();
    void silentGateway();
    void splitReply_data();
    void splitReply();

private:
    SimPool pool;
};

// Without KR_SIM_EXECUTABLE, SimProcess gets no program to start, so every case of the program is
// skipped here.
void TestE2eChannelPage::initTestCase()
{
#ifndef KR_SIM_EXECUTABLE
    QSKIP("kr400m-sim is not built");
#endif
}

// stopAll reports each simulator that had already stopped or that exited with a code other than 0.
// A crash caused by any earlier case therefore fails the test here, even if that case itself
// passed.
void TestE2eChannelPage::cleanupTestCase()
{
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

// The values streamed into each row must follow the columns that addSetThenQueryColumns declares,
// in order and in type. Serial and TCP rows use different channels and values, so the two links
// never check the same setting.
void TestE2eChannelPage::setThenQuery_data()
{
    addSetThenQueryColumns();
    for (Link link : {Link::Serial, Link::Tcp}) {
        const bool s = link == Link::Serial;

        // mode, instrument type, leader length (index 0-5 for 4-9), comm count
        const int ch = s ? 3 : 32;
        // The fields map onto the set frame in this order: mode, then instrument type as two
        // digits, then leader length, then comm count as three digits. For serial, 1, 2, index 4
        // (length 8) and 60 give "1028060". The read-back pads the count to "060", which is why
        // hartShown differs from hart.
        const Fields hart = s ? Fields{{"ComboBox16", "1"}, {"ComboBox17", "2"}, {"ComboBox34", "4"}, {"Edit1", "60"}}
                              : Fields{{"ComboBox16", "0"}, {"ComboBox17", "6"}, {"ComboBox34", "0"}, {"Edit1", "999"}};
        const Fields hartShown = s ? Fields{{"ComboBox16", "1"}, {"ComboBox17", "2"}, {"ComboBox34", "4"}, {"Edit1", "060"}}
                                   : hart;
        // The preset frame differs from this setting in every field (serial: 0005999 against
        // 1028060). A matching read-back can therefore only come from the set. The expected reply
        // echoes the frame after "QQS#", and mid(9, 7) gives the last column "HART:1028060".
        const QByteArray ha = s ? "QQS#HA03:1028060#" : "QQS#HA32:0064999#";
        newSetThenQueryRow(QStringLiteral("HART parameters"), link)
            << Gateway32 << link << QByteArrayList{s ? "QQS#HA03:0005999#" : "QQS#HA32:1015003#"} << channel(ch) + hart
            << "Button10" << false << true << ha << "QQS#OK " + ha.mid(4) << "Button31" << hartQuery(ch) << hartShown
            << "HART:" + ha.mid(9, 7);

        // Always written on the serial port, also in network mode.
        const int fch = s ? 5 : 12;
        // fmw.mid(10, 1) is the switch digit: "QQS#FMW05:1#" gives "1". The preset frames set the
        // opposite switch and an HA value. The query's expected fields include those HA values,
        // because the reply carries both.
        const QByteArray fmw = s ? "QQS#FMW05:1#" : "QQS#FMW12:0#";
        newSetThenQueryRow(QStringLiteral("flow-unit switch"), link)
            << Gateway32 << link << QByteArrayList{s ? "QQS#FMW05:0#" : "QQS#FMW12:1#", s ? "QQS#HA05:1015003#" : "QQS#HA12:0057042#"}
            << channel(fch) + Fields{{"ComboBox18", s ? "1" : "0"}} << "Button2" << true << false << fmw
            << "QQS#OK " + fmw.mid(4) << "Button31" << hartQuery(fch)
            << (s ? Fields{{"ComboBox18", "1"}, {"ComboBox16", "1"}, {"ComboBox17", "1"}, {"ComboBox34", "1"}, {"Edit1", "003"}}
                  : Fields{{"ComboBox18", "0"}, {"ComboBox16", "0"}, {"ComboBox17", "5"}, {"ComboBox34", "3"}, {"Edit1", "042"}})
            << "FMW:" + fmw.mid(10, 1);

        // A comm count of 1000 gives ":00"; the gateway keeps what it had.
        newSetThenQueryRow(QStringLiteral("comm count 1000 refused"), link)
            << Gateway32 << link << QByteArrayList{"QQS#HA02:0046123#"}
            << channel(2) + Fields{{"ComboBox16", "1"}, {"ComboBox17", "1"}, {"ComboBox34", "1"}, {"Edit1", "1000"}}
            << "Button10" << false << true << QByteArray("QQS#HA02:1015:00#") << QByteArray("QQE#ERR BAD VALUE HA#")
            << "Button31" << hartQuery(2)
            << Fields{{"ComboBox16", "0"}, {"ComboBox17", "4"}, {"ComboBox34", "2"}, {"Edit1", "123"}}
            << QByteArray("HART:0046123");

        // An 8-channel gateway has no channel 9: its refusal holds "QQ" but
        // no fields, and the controls stay as they were.
        newSetThenQueryRow(QStringLiteral("channel the gateway lacks"), link)
            << QStringList{"--channels", "8"} << link << QByteArrayList{} << channel(9) << QString() << false << false
            << QByteArray() << QByteArray() << "Button31" << hartQuery(9)
            << Fields{{"ComboBox18", "-1"}, {"ComboBox16", "-1"}, {"ComboBox17", "-1"}, {"ComboBox34", "-1"}, {"Edit1", ""}}
            << QByteArray("QQE#ERR NO CHANNEL#");
    }
}

// Every row runs through the shared helper, with this program's pool, so rows with equal argument
// lists reuse one simulator.
void TestE2eChannelPage::setThenQuery()
{
    runSetThenQuery(pool);
}

// Only the query expects a notice box ("!") once its wait lapses. The two set buttons show none.
// serialOnly marks the flow-unit switch, whose request is awaited on the pty even in TCP rows.
void TestE2eChannelPage::silentGateway_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("serialOnly");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("notices");

    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *on = link == Link::Serial ? ", serial" : ", tcp";
        QTest::newRow(qPrintable(QStringLiteral("HART parameter query") + on))
            << link << "Button31" << false << hartQuery(4) << QStringList{"!"};
        QTest::newRow(qPrintable(QStringLiteral("HART parameters") + on))
            << link << "Button10" << false << QByteArray("QQS#HA04:1015003#") << QStringList{};
        QTest::newRow(qPrintable(QStringLiteral("flow-unit switch") + on))
            << link << "Button2" << true << QByteArray("QQS#FMW04:0#") << QStringList{};
    }
}

void TestE2eChannelPage::silentGateway()
{
    QFETCH(Link, link);
    QFETCH(QString, button);
    QFETCH(bool, serialOnly);
    QFETCH(QByteArray, request);
    QFETCH(QStringList, notices);

    // The "--silent" simulator logs each request with a note ending in "silent: no answer" and
    // sends no reply.
    SimProcess *sim = pool.get({QStringLiteral("--silent")});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    // Channel 4 with mode 1, type index 1, leader index 1 (length 5) and count "3" gives the set
    // frame "QQS#HA04:1015003#" of the data rows.
    E2E_DO(w.enter(channel(4) + Fields{{"ComboBox16", "1"}, {"ComboBox17", "1"}, {"ComboBox34", "1"},
                                       {"Edit1", "3"}, {"ComboBox18", "0"}}));

    const int from = sim->mark();
    E2E_DO(w.click(buttonNamed(w, button)));
    // The flow-unit switch is awaited on the pty even over TCP. Every other button is awaited on
    // the link of the row.
    const bool overTcp = link == Link::Tcp && !serialOnly;
    const int rx = sim->waitRequest(overTcp ? QStringLiteral("tcp") : QStringLiteral("pty"), request, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    QVERIFY2(sim->note(rx).endsWith(QLatin1String("silent: no answer")), qPrintable(sim->note(rx)));
    // Timer3 running right after the request shows that the window is waiting for a reply. The
    // next line gives it up to 5 s to lapse on its own.
    QVERIFY(w.exchange().Timer3.enabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.exchange().Timer3.enabled(), 5000);
    QCOMPARE(w.boxes.texts(), notices);
    // A wait of 0 ms checks the log only as it stands at that moment.
    QVERIFY(sim->replyBlocks(rx, 1, 0).isEmpty());
    QCOMPARE(w.memo(), QString());
}

// Both rows use the same reply. They differ only in what the window can decode from it.
void TestE2eChannelPage::splitReply_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<Fields>("shown");

    // "QQQ#QH05,FMW:0,HART:1015003#" in two: the second block,
    // "0,HART:1015003#", holds no "QQ", so the decoder takes nothing from it.
    QTest::newRow("serial") << Link::Serial
                            << Fields{{"ComboBox18", "-1"}, {"ComboBox16", "-1"}, {"ComboBox17", "-1"},
                                      {"ComboBox34", "-1"}, {"Edit1", ""}};
    // The TCP hold reads both blocks as one.
    QTest::newRow("tcp") << Link::Tcp
                         << Fields{{"ComboBox18", "0"}, {"ComboBox16", "1"}, {"ComboBox17", "1"}, {"ComboBox34", "1"},
                                   {"Edit1", "003"}};
}

void TestE2eChannelPage::splitReply()
{
    QFETCH(Link, link);
    QFETCH(Fields, shown);

    // With "--split-ms 200", the simulator sends each reply in two blocks.
    SimProcess *sim = pool.get({QStringLiteral("--split-ms"), QStringLiteral("200")});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    E2E_DO(w.enter(channel(5)));
    w.blank(shown);

    const int from = sim->mark();
    E2E_DO(w.click(w.form->Button31));
    const int rx = sim->waitRequest(link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty"), hartQuery(5), from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    const QList<QByteArray> blocks = sim->replyBlocks(rx, 2);
    QCOMPARE(blocks.size(), 2);
    // Over serial the memo ends up showing only the second block. Over TCP it shows both blocks
    // joined.
    const QString expected = latin1(link == Link::Serial ? blocks[1] : blocks[0] + blocks[1]);
    QTRY_COMPARE_WITH_TIMEOUT(w.memo(), expected, 4000);
    E2E_DO(w.waitDecoded());
    // The 400 ms pause followed by a second comparison checks that no late block or decode
    // overwrites the memo.
    QTest::qWait(400);
    QCOMPARE(w.memo(), expected);
    E2E_DO(w.compare(shown));
    QCOMPARE(w.exchange().PendingReply, kr::Reply::HartParameters);
    E2E_DO(w.noBoxes());
}

QTEST_MAIN(TestE2eChannelPage)
#include "test_e2e_channel_page.moc"
