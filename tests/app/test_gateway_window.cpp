// The gateway configuration through the window: every button's bytes on the
// right link, the reply it awaits, conversion failures, and query replies
// arriving over real links filling the controls that the set commands then
// send back.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "exchangetracker.h"
#include "form1.h"
#include "loopbackserver.h"
#include "ptypair.h"
#include "serialport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Which link a command is expected on; None means no bytes on either link.
enum class Via { Serial, Tcp, None };

} // namespace

class TestGatewayWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commandBytesAndLink_data();
    void commandBytesAndLink();
    void factoryCommandKeepsTimeout();
    void conversionFailures_data();
    void conversionFailures();

    void systemParametersRoundTrip_data();
    void systemParametersRoundTrip();
    void channelTypesRoundTrip();
    void channelTypesRejectedField();
    void hartParametersRoundTrip();
    void hartParametersReplyWithoutQQ();
    void channelCountOverSerial();
    void channelCountOverTcp();

private:
    void openSerial();
    void connectTcp();
    void click(const QString &button);
    void applySettings(const QStringList &settings);
    void reply(Via via, const QByteArray &bytes);
    QByteArray sent(Via via, int count);
    void expectNothingSent();
    bool hidden(const char *name) const;

    // Made fresh for every test function by init and deleted by cleanup.
    TForm1 *form = nullptr;
    BoxRecorder *boxes = nullptr;
    PtyPair *pty = nullptr;
    LoopbackServer *server = nullptr;
};

void TestGatewayWindow::init()
{
    // The box recorder is made before the form and deleted after it, so its record covers the
    // form's whole life.
    boxes = new BoxRecorder;
    form = new TForm1;
    pty = new PtyPair;
    server = new LoopbackServer;
    // Every test reads and writes through the pseudo-terminal pair, so a failed one stops the test
    // before it starts.
    QVERIFY(pty->isValid());
}

void TestGatewayWindow::cleanup()
{
    // The form is deleted before the server and the pty its links may still be attached to.
    delete form;
    delete server;
    delete pty;
    delete boxes;
    form = nullptr;
}

void TestGatewayWindow::openSerial()
{
    // The form's port opens the pty's slave side at 9600; the test reads and writes the other side
    // through pty.
    form->Comm1->open({pty->slavePath(), 9600, 0});
    QVERIFY(form->Comm1->isOpen());
}

void TestGatewayWindow::connectTcp()
{
    form->ClientSocket1->setAddress(QStringLiteral("127.0.0.1"));
    form->ClientSocket1->setPort(server->port());
    form->ClientSocket1->setActive(true);
    // The server sees the accept first, but the form's socket reports active only once its own
    // connect completes, hence QTRY.
    QVERIFY(server->waitForClient());
    QTRY_VERIFY(form->ClientSocket1->active());
}

void TestGatewayWindow::click(const QString &button)
{
    auto *b = form->findChild<QPushButton *>(button);
    QVERIFY2(b, qPrintable(button));
    b->click(); // runs the bound handler inside its guard
}

// "Name=text" sets the text of an edit box or a list; "Name=#n" selects
// entry n of a list (-1: none).
void TestGatewayWindow::applySettings(const QStringList &settings)
{
    for (const QString &s : settings) {
        const QString name = s.section(QLatin1Char('='), 0, 0);
        const QString value = s.section(QLatin1Char('='), 1);
        if (auto *list = form->findChild<kr::DropDownList *>(name)) {
            if (value.startsWith(QLatin1Char('#'))) {
                // "#n" goes through setItemIndex and is read back. A row naming an entry beyond
                // the list therefore fails here, because setItemIndex turns it into -1.
                list->setItemIndex(value.mid(1).toInt());
                QCOMPARE(list->itemIndex(), value.mid(1).toInt());
            } else {
                // Plain text on a list goes through setText, which marks the list typed over when
                // the text differs from the selected entry, so itemIndex then reports -1.
                list->setText(value);
            }
        } else if (auto *edit = form->findChild<QLineEdit *>(name)) {
            edit->setText(value);
        } else {
            QFAIL(qPrintable(QStringLiteral("no control %1").arg(name)));
        }
    }
}

// Replies are written from the test's end of the link: the pty's other side, or the server's
// accepted client.
void TestGatewayWindow::reply(Via via, const QByteArray &bytes)
{
    if (via == Via::Serial)
        QVERIFY(pty->write(bytes));
    else
        QVERIFY(server->write(bytes));
}

QByteArray TestGatewayWindow::sent(Via via, int count)
{
    return via == Via::Serial ? pty->read(count) : server->read(count);
}

void TestGatewayWindow::expectNothingSent()
{
    // Waits up to 200 ms for a stray byte on serial; TCP is read only when a client is connected,
    // since without one there is nothing to read.
    QCOMPARE(pty->read(1, 200), QByteArray());
    if (server->client())
        QCOMPARE(server->read(1, 100), QByteArray());
}

bool TestGatewayWindow::hidden(const char *name) const
{
    auto *w = form->findChild<QWidget *>(QString::fromLatin1(name));
    // qFatal rather than QVERIFY, because the test macros return nothing and cannot be used in a
    // function that returns bool.
    if (!w)
        qFatal("no control %s", name);
    return w->isHidden();
}

// ---- commands ----

void TestGatewayWindow::commandBytesAndLink_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown"); // Edit8; empty: the bytes as text
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("notice");   // -1: left as it was

    // Via values are stored as ints in the table and turned back into Via by the test.
    const int serial = int(Via::Serial), tcp = int(Via::Tcp), none = int(Via::None);
    const QStringList defaults;
    const QStringList onTcp{"ComboBox2=#1"};

    // Every button with the window's defaults (the comm count box starts
    // empty, so the HART set needs one).
    QTest::newRow("Button6 communication query") << "Button6" << defaults << QByteArray("QQQ#QV#") << "" << serial << 201 << 1;
    QTest::newRow("Button23 system parameters") << "Button23" << defaults << QByteArray("QQQ#QX1#") << "" << serial << 202 << 2;
    QTest::newRow("Button5 query 1-16") << "Button5" << defaults << QByteArray("QQQ#QX2#") << "" << serial << 203 << 2;
    QTest::newRow("Button12 query 17-32") << "Button12" << defaults << QByteArray("QQQ#QX3#") << "" << serial << 204 << 2;
    QTest::newRow("Button31 HART query") << "Button31" << defaults << QByteArray("QQQ#QH01#") << "" << serial << 301 << 2;
    QTest::newRow("Button29 address") << "Button29" << defaults << QByteArray("QQS#ADR:001#") << "" << serial << 200 << 3;
    QTest::newRow("Button9 RS485") << "Button9" << defaults << QByteArray("QQS#BA:300#") << "" << serial << 200 << 3;
    QTest::newRow("Button24 mode") << "Button24" << defaults << QByteArray("QQS#MD:0#") << "" << serial << 200 << 3;
    // An untouched channel-type list reports -1, sent as "0/": '0' for the tens, and '0' minus 1
    // for the ones.
    QTest::newRow("Button3 set 1-16 untouched")
        << "Button3" << defaults << QByteArray("QQS#BE1:" + QByteArray("0/,").repeated(15) + "0/#") << "" << serial << 200 << 3;
    QTest::newRow("Button4 set 17-32 untouched")
        << "Button4" << defaults << QByteArray("QQS#BE2:" + QByteArray("0/,").repeated(15) + "0/#") << "" << serial << 200 << 3;
    QTest::newRow("Button10 HART set, count 60")
        << "Button10" << QStringList{"Edit1=60"} << QByteArray("QQS#HA01:0018060#")
        << "51 51 53 23 48 41 30 31 3A 30 30 31 38 30 36 30 23 " << serial << 200 << 3;
    QTest::newRow("Button2 flow unit") << "Button2" << defaults << QByteArray("QQS#FMW01:0#") << "" << serial << 200 << 3;
    QTest::newRow("Button30 reset") << "Button30" << defaults << QByteArray("QQS#RESET#") << "" << serial << 200 << 3;
    QTest::newRow("Button53 factory") << "Button53" << defaults << QByteArray("KRTECH#PCBSN:00000000,001#") << ""
                                      << serial << 200 << -1;

    // Values that matter.
    QTest::newRow("HART query No.7") << "Button31" << QStringList{"ComboBox41=#6"} << QByteArray("QQQ#QH07#") << "" << serial << 301 << 2;
    QTest::newRow("HART query No.32") << "Button31" << QStringList{"ComboBox41=#31"} << QByteArray("QQQ#QH32#") << "" << serial << 301 << 2;
    // Every spelling StrToInt accepts for 5, including a leading blank and the hexadecimal forms,
    // gives the same three digits.
    for (const char *text : {"5", "05", " 5", "$5", "x05"})
        QTest::addRow("address '%s'", text) << "Button29" << QStringList{QStringLiteral("Edit14=") + text}
                                            << QByteArray("QQS#ADR:005#") << "" << serial << 200 << 3;
    // Out-of-range addresses are sent as computed: each place is '0' plus its digit value. So 1000
    // gives ':' (ten hundreds) and then "00", and -5 gives "00" and then '+' ('0' minus 5).
    QTest::newRow("address 1000") << "Button29" << QStringList{"Edit14=1000"} << QByteArray("QQS#ADR::00#") << "" << serial << 200 << 3;
    QTest::newRow("address -5") << "Button29" << QStringList{"Edit14=-5"} << QByteArray("QQS#ADR:00+#") << "" << serial << 200 << 3;
    QTest::newRow("RS485 19200 even 2 stop bits")
        << "Button9" << QStringList{"ComboBox8=#4", "ComboBox9=#2", "ComboBox1=#1"} << QByteArray("QQS#BA:421#") << ""
        << serial << 200 << 3;
    // Typed-over text makes ComboBox9 report -1, sent as '/' between the other two digits.
    QTest::newRow("RS485 typed over") << "Button9" << QStringList{"ComboBox9=foo"} << QByteArray("QQS#BA:3/0#") << ""
                                      << serial << 200 << 3;
    QTest::newRow("mode 3") << "Button24" << QStringList{"MODEL=#3"} << QByteArray("QQS#MD:3#") << "" << serial << 200 << 3;
    QStringList all22, all5Group2;
    for (int i = 1; i <= 16; ++i) {
        all22 << QStringLiteral("Biao%1=#22").arg(i);
        all5Group2 << QStringLiteral("Biao%1=#5").arg(16 + i);
    }
    QTest::newRow("set 1-16 all 22") << "Button3" << all22 << QByteArray("QQS#BE1:" + QByteArray("22,").repeated(15) + "22#")
                                     << "" << serial << 200 << 3;
    // Only the second group's lists feed Button4; the 22s set on the first group must not appear.
    QTest::newRow("set 17-32 all 5, 1-16 ignored")
        << "Button4" << (all22 + all5Group2) << QByteArray("QQS#BE2:" + QByteArray("05,").repeated(15) + "05#") << ""
        << serial << 200 << 3;
    // The channel is ComboBox41's index plus one, here "03". Edit8 shows the sent bytes as HexDump
    // text, not as plain text.
    QTest::newRow("HART set No.3 master IFC070 8 60")
        << "Button10" << QStringList{"ComboBox41=#2", "ComboBox16=#1", "ComboBox17=#2", "ComboBox34=#4", "Edit1=60"}
        << QByteArray("QQS#HA03:1028060#") << "51 51 53 23 48 41 30 33 3A 31 30 32 38 30 36 30 23 " << serial << 200 << 3;
    // With nothing selected the channel goes out as "00", ComboBox16 as '/' and ComboBox34 as '3'.
    QTest::newRow("HART set without selections")
        << "Button10" << QStringList{"ComboBox41=#-1", "ComboBox16=#-1", "ComboBox34=#-1", "Edit1=7"}
        << QByteArray("QQS#HA00:/013007#") << "51 51 53 23 48 41 30 30 3A 2F 30 31 33 30 30 37 23 " << serial << 200 << 3;
    QTest::newRow("flow unit No.5 open") << "Button2" << QStringList{"ComboBox41=#4", "ComboBox18=#1"}
                                         << QByteArray("QQS#FMW05:1#") << "" << serial << 200 << 3;
    // The factory command goes out as an eight-digit serial number and a three-digit second field.
    QTest::newRow("factory 12345678 / 102") << "Button53" << QStringList{"PCBSN=12345678", "JIANZHI=102"}
                                            << QByteArray("KRTECH#PCBSN:12345678,102#") << "" << serial << 200 << -1;
    // A negative serial number keeps its sign ahead of its eight digits.
    QTest::newRow("factory -7") << "Button53" << QStringList{"PCBSN=-7"} << QByteArray("KRTECH#PCBSN:-00000007,001#")
                                << "" << serial << 200 << -1;

    // Links.
    QTest::newRow("query on TCP") << "Button23" << onTcp << QByteArray("QQQ#QX1#") << "" << tcp << 202 << 2;
    QTest::newRow("set on TCP") << "Button29" << onTcp << QByteArray("QQS#ADR:001#") << "" << tcp << 200 << 3;
    // Only index 0 of the link selector means serial; an empty selection sends on TCP.
    QTest::newRow("selector without entry is TCP") << "Button30" << QStringList{"ComboBox2=#-1"} << QByteArray("QQS#RESET#")
                                                   << "" << tcp << 200 << 3;
    QTest::newRow("flow unit always serial") << "Button2" << onTcp << QByteArray("QQS#FMW01:0#") << "" << serial << 200 << 3;
    QTest::newRow("factory always serial") << "Button53" << onTcp << QByteArray("KRTECH#PCBSN:00000000,001#") << ""
                                           << serial << 200 << -1;
    // The mode command differs: with no selection it sends nowhere, yet it still arms the timeout
    // and awaits 200.
    QTest::newRow("mode at index 1 on TCP") << "Button24" << onTcp << QByteArray("QQS#MD:0#") << "" << tcp << 200 << 3;
    QTest::newRow("mode without selector entry nowhere") << "Button24" << QStringList{"ComboBox2=#-1"}
                                                         << QByteArray("QQS#MD:0#") << "" << none << 200 << 3;
}

void TestGatewayWindow::commandBytesAndLink()
{
    QFETCH(QString, button);
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(int, link);
    QFETCH(int, pending);
    QFETCH(int, notice);

    // Both links are open in every row, so a command sent on the wrong one shows up as bytes
    // there.
    openSerial();
    connectTcp();
    applySettings(settings);
    // Stale text shows whether the click replaces the frame in Edit8 and empties the reply box.
    form->Edit8->setText(QStringLiteral("previous frame"));
    form->Memo10->setPlainText(QStringLiteral("previous reply"));
    const qint32 noticeBefore = 7; // no meaning: shows whether the command set one
    form->exchange->TimeoutNotice = noticeBefore;
    const bool timer3Before = form->exchange->Timer3.enabled();
    const int intervalBefore = form->exchange->Timer3.interval();

    click(button);

    // Any box raised fails the row; its texts joined by '|' become the failure message.
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(QLatin1Char('|'))));
    QCOMPARE(form->Edit8->text(), shown.isEmpty() ? QString::fromLatin1(bytes) : shown);
    QCOMPARE(form->Memo10->toPlainText(), QString());
    QCOMPARE(form->exchange->PendingReply, pending);
    if (notice >= 0) {
        QCOMPARE(form->exchange->TimeoutNotice, notice);
        QVERIFY(form->exchange->Timer3.enabled());
        QCOMPARE(form->exchange->Timer3.interval(), 3000);
    } else {
        // The factory command arms no timeout.
        QCOMPARE(form->exchange->TimeoutNotice, noticeBefore);
        QCOMPARE(form->exchange->Timer3.enabled(), timer3Before);
        QCOMPARE(form->exchange->Timer3.interval(), intervalBefore);
    }

    if (link == int(Via::None)) {
        expectNothingSent();
        return;
    }
    const Via on = Via(link);
    QCOMPARE(sent(on, int(bytes.size())), bytes);
    // Exactly these bytes, and nothing on the other link.
    if (on == Via::Serial) {
        QCOMPARE(pty->read(1, 200), QByteArray());
        QCOMPARE(server->read(1, 100), QByteArray());
    } else {
        QCOMPARE(server->read(1, 200), QByteArray());
        QCOMPARE(pty->read(1, 100), QByteArray());
    }
}

void TestGatewayWindow::factoryCommandKeepsTimeout()
{
    openSerial();
    click(QStringLiteral("Button23"));
    QCOMPARE(pty->read(8), QByteArray("QQQ#QX1#"));
    // Read before the factory click; a restarted countdown would afterwards show more time left
    // than this.
    const int remaining = form->exchange->Timer3.remainingTime();
    QVERIFY(remaining > 0);

    click(QStringLiteral("Button53"));
    QCOMPARE(pty->read(26), QByteArray("KRTECH#PCBSN:00000000,001#"));
    // The factory command still takes over what is awaited and the notice, even though it leaves
    // the countdown alone.
    QCOMPARE(form->exchange->PendingReply, kr::Reply::Acknowledge);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::Bang);
    QVERIFY(form->exchange->Timer3.enabled());
    // Not restarted: the query's 3000 ms keep running down.
    QVERIFY(form->exchange->Timer3.remainingTime() <= remaining);
}

void TestGatewayWindow::conversionFailures_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("buffersEmptied");
    // buffersEmptied: the rows expect Edit8 and Memo10 to be cleared before the address or count
    // is converted. The factory rows expect both to be left as they were.
    QTest::newRow("address abc") << "Button29" << QStringList{"Edit14=abc"} << "'abc' is not a valid integer value." << true;
    QTest::newRow("address empty") << "Button29" << QStringList{"Edit14="} << "'' is not a valid integer value." << true;
    // A trailing blank is refused; only leading blanks are skipped.
    QTest::newRow("address trailing blank") << "Button29" << QStringList{"Edit14=5 "} << "'5 ' is not a valid integer value." << true;
    // Edit1 starts empty, so the HART set fails until a count is typed.
    QTest::newRow("comm count empty at start") << "Button10" << QStringList{} << "'' is not a valid integer value." << true;
    QTest::newRow("comm count 6O") << "Button10" << QStringList{"Edit1=6O"} << "'6O' is not a valid integer value." << true;
    QTest::newRow("serial number 12a") << "Button53" << QStringList{"PCBSN=12a"} << "'12a' is not a valid integer value." << false;
    QTest::newRow("serial number beyond 32 bits") << "Button53" << QStringList{"PCBSN=99999999999"}
                                                  << "'99999999999' is not a valid integer value." << false;
    QTest::newRow("inspector abc") << "Button53" << QStringList{"JIANZHI=abc"} << "'abc' is not a valid integer value." << false;
    // Only the serial number's message appears: conversion stops at the first failure.
    QTest::newRow("both invalid: serial number first") << "Button53" << QStringList{"PCBSN=12a", "JIANZHI=abc"}
                                                       << "'12a' is not a valid integer value." << false;
}

void TestGatewayWindow::conversionFailures()
{
    QFETCH(QString, button);
    QFETCH(QStringList, settings);
    QFETCH(QString, message);
    QFETCH(bool, buffersEmptied);

    openSerial();
    applySettings(settings);
    form->Edit8->setText(QStringLiteral("previous frame"));
    form->Memo10->setPlainText(QStringLiteral("previous reply"));
    // Values the failing handler must not overwrite; any change to them shows the handler got
    // further than the conversion.
    form->exchange->PendingReply = kr::Reply::HartTyped;
    form->exchange->TimeoutNotice = kr::Notice::Silent;

    click(button);

    QCOMPARE(boxes->texts(), QStringList{message});
    QCOMPARE(boxes->boxes.first().kind, kr::BoxKind::Error);
    QCOMPARE(form->Edit8->text(), buffersEmptied ? QString() : QStringLiteral("previous frame"));
    QCOMPARE(form->Memo10->toPlainText(), buffersEmptied ? QString() : QStringLiteral("previous reply"));
    QCOMPARE(form->exchange->PendingReply, kr::Reply::HartTyped);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::Silent);
    QVERIFY(!form->exchange->Timer3.enabled());
    // 1000 is IntervalTimer's default interval, so Timer3 was never set up for a reply.
    QCOMPARE(form->exchange->Timer3.interval(), 1000);
    expectNothingSent();
}

// ---- replies over real links ----

void TestGatewayWindow::systemParametersRoundTrip_data()
{
    QTest::addColumn<int>("via");
    QTest::newRow("serial") << int(Via::Serial);
    QTest::newRow("tcp") << int(Via::Tcp);
}

void TestGatewayWindow::systemParametersRoundTrip()
{
    QFETCH(int, via);
    const Via on = Via(via);
    if (on == Via::Serial) {
        openSerial();
    } else {
        connectTcp();
        // Index 1 of the link selector sends on TCP.
        form->ComboBox2->setItemIndex(1);
    }

    click(QStringLiteral("Button23"));
    QCOMPARE(sent(on, 8), QByteArray("QQQ#QX1#"));
    // One reply fills four controls. MD:2 selects mode entry 2, C1:017 goes into Edit14 as text,
    // and BA:421 selects entries 4, 2 and 1 in the three RS485 lists.
    const QByteArray answer("QX1#MD:2#C1:017#BA:421#");
    reply(on, answer);
    // QTRY runs the event loop, so the reply is read and decoded, waiting up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(form->MODEL->itemIndex(), 2, 5000);
    QCOMPARE(form->Memo10->toPlainText(), QString::fromLatin1(answer));
    QCOMPARE(form->Edit14->text(), QStringLiteral("017"));
    QCOMPARE(form->ComboBox8->itemIndex(), 4);
    QCOMPARE(form->ComboBox9->itemIndex(), 2);
    QCOMPARE(form->ComboBox1->itemIndex(), 1);
    // A decoded reply clears what was awaited and the notice, and stops Timer3.
    QCOMPARE(form->exchange->PendingReply, 0);
    QCOMPARE(form->exchange->TimeoutNotice, 0);
    QVERIFY(!form->exchange->Timer3.enabled());
    QVERIFY(boxes->boxes.isEmpty());

    // The set commands now carry what the reply filled in.
    click(QStringLiteral("Button9"));
    // Each set command built from the filled controls gives back the reply's own digits.
    QCOMPARE(sent(on, 11), QByteArray("QQS#BA:421#"));
    click(QStringLiteral("Button29"));
    QCOMPARE(sent(on, 12), QByteArray("QQS#ADR:017#"));
    click(QStringLiteral("Button24"));
    QCOMPARE(sent(on, 9), QByteArray("QQS#MD:2#"));
}

void TestGatewayWindow::channelTypesRoundTrip()
{
    openSerial();
    click(QStringLiteral("Button12"));
    QCOMPARE(pty->read(8), QByteArray("QQQ#QX3#"));
    QByteArray answer("QX3#BE2:");
    QByteArray expected("QQS#BE2:");
    // The fields count down from 22 to 7, two digits each, with commas between them. The reply
    // ends without '#', while the set command ends with it.
    for (int k = 0; k < 16; ++k) {
        const QByteArray field = QByteArray::number(22 - k).rightJustified(2, '0');
        answer += field + (k < 15 ? "," : "");
        expected += field + (k < 15 ? ',' : '#');
    }
    reply(Via::Serial, answer);
    // Biao[16] is the first list of the second group.
    QTRY_COMPARE_WITH_TIMEOUT(form->Biao[16]->itemIndex(), 22, 5000);
    for (int k = 0; k < 16; ++k)
        QCOMPARE(form->Biao[size_t(16 + k)]->itemIndex(), 22 - k);
    // A QX3 reply fills only channels 17 to 32; the first sixteen lists stay unselected.
    for (int k = 0; k < 16; ++k)
        QCOMPARE(form->Biao[size_t(k)]->itemIndex(), -1);
    QCOMPARE(form->exchange->PendingReply, 0);

    click(QStringLiteral("Button4"));
    // 56 bytes: the 8-byte "QQS#BE2:", 16 two-digit fields, 15 commas and the closing '#'.
    QCOMPARE(pty->read(56), expected);
}

void TestGatewayWindow::channelTypesRejectedField()
{
    openSerial();
    // Every first-group list starts at 9, so the lists after a refused field can be seen
    // untouched.
    for (int k = 0; k < 16; ++k)
        form->Biao[size_t(k)]->setItemIndex(9);
    click(QStringLiteral("Button5"));
    QCOMPARE(pty->read(8), QByteArray("QQQ#QX2#"));
    // The fields are applied in order until "A1", the third, whose conversion raises the box;
    // lists 2 to 15 keep their 9.
    reply(Via::Serial, "BE1:01,00,A1,03,04,05,06,07,08,09,10,11,12,13,14,15,");
    QTRY_COMPARE_WITH_TIMEOUT(boxes->texts(), QStringList{"'A1' is not a valid integer value."}, 5000);
    QCOMPARE(form->Biao[0]->itemIndex(), 1);
    QCOMPARE(form->Biao[1]->itemIndex(), 0);
    for (int k = 2; k < 16; ++k)
        QCOMPARE(form->Biao[size_t(k)]->itemIndex(), 9);
    // A refused field still ends the exchange: nothing is awaited, and Timer2 is stopped.
    QCOMPARE(form->exchange->PendingReply, 0);
    QCOMPARE(form->exchange->TimeoutNotice, 0);
    QVERIFY(!form->exchange->Timer2.enabled());
}

void TestGatewayWindow::hartParametersRoundTrip()
{
    openSerial();
    // Index 2 selects channel No.3, sent as "QH03".
    form->ComboBox41->setItemIndex(2);
    click(QStringLiteral("Button31"));
    QCOMPARE(pty->read(9), QByteArray("QQQ#QH03#"));
    // FMW:1 selects entry 1 in ComboBox18. HART:1028060 fills the fields the set command sends:
    // ComboBox16 entry 1, ComboBox17 entry 2, ComboBox34 entry 4, and the count "060".
    reply(Via::Serial, "QQQ#QH03#FMW:1#HART:1028060#");
    QTRY_COMPARE_WITH_TIMEOUT(form->Edit1->text(), QStringLiteral("060"), 5000);
    QCOMPARE(form->ComboBox18->itemIndex(), 1);
    QCOMPARE(form->ComboBox16->itemIndex(), 1);
    QCOMPARE(form->ComboBox17->itemIndex(), 2);
    QCOMPARE(form->ComboBox34->itemIndex(), 4);
    // The HART parameter reply stays awaited.
    QCOMPARE(form->exchange->PendingReply, kr::Reply::HartParameters);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::Bang);

    // A later block before the next command is decoded again: leader "3"
    // names no entry.
    reply(Via::Serial, "QQHART:0063123");
    QTRY_COMPARE_WITH_TIMEOUT(form->Edit1->text(), QStringLiteral("123"), 5000);
    QCOMPARE(form->ComboBox34->itemIndex(), -1);
    QCOMPARE(form->ComboBox16->itemIndex(), 0);
    QCOMPARE(form->ComboBox17->itemIndex(), 6);

    // The set command carries what the reply filled in, the leader list
    // without a selection as "3".
    click(QStringLiteral("Button10"));
    // 17 bytes, carrying the second block's values and "3" for the unselected ComboBox34.
    QCOMPARE(pty->read(17), QByteArray("QQS#HA03:0063123#"));
    QCOMPARE(form->Edit8->text(), QStringLiteral("51 51 53 23 48 41 30 33 3A 30 30 36 33 31 32 33 23 "));
    // The flow-unit command takes ComboBox18 as FMW:1 left it, and the channel from ComboBox41.
    click(QStringLiteral("Button2"));
    QCOMPARE(pty->read(12), QByteArray("QQS#FMW03:1#"));
}

void TestGatewayWindow::hartParametersReplyWithoutQQ()
{
    openSerial();
    click(QStringLiteral("Button31"));
    QCOMPARE(pty->read(9), QByteArray("QQQ#QH01#"));
    // This reply lacks the leading "QQ". It is shown in Memo10, but no control is decoded and no
    // box is raised.
    const QByteArray answer("Q#QH01#FMW:1#HART:1028060#");
    reply(Via::Serial, answer);
    QTRY_COMPARE_WITH_TIMEOUT(form->Memo10->toPlainText(), QString::fromLatin1(answer), 5000);
    // Let the hand-over run, then check that nothing was decoded.
    QTRY_VERIFY_WITH_TIMEOUT(!form->exchange->Timer2.enabled(), 5000);
    // The window's starting selections, still in place.
    QCOMPARE(form->ComboBox18->itemIndex(), 0);
    QCOMPARE(form->ComboBox16->itemIndex(), 0);
    QCOMPARE(form->ComboBox17->itemIndex(), 1);
    QCOMPARE(form->ComboBox34->itemIndex(), 4);
    QCOMPARE(form->Edit1->text(), QString());
    QVERIFY(boxes->boxes.isEmpty());
}

void TestGatewayWindow::channelCountOverSerial()
{
    openSerial();
    // All four channel groups are shown before any count arrives.
    const char *groups[] = {"GroupBox5", "GroupBox7", "GroupBox9", "GroupBox11"};
    for (const char *g : groups)
        QVERIFY(!hidden(g));

    click(QStringLiteral("Button6"));
    QCOMPARE(pty->read(7), QByteArray("QQQ#QV#"));
    // A count of 16 hides the groups, headings and buttons for channels 17 to 32 and keeps those
    // for 1 to 16.
    reply(Via::Serial, "QQQ#QV#:16#");
    QTRY_VERIFY_WITH_TIMEOUT(hidden("GroupBox9"), 5000);
    QCOMPARE(form->Memo10->toPlainText(), QStringLiteral("QQQ#QV#:16#"));
    QVERIFY(!hidden("GroupBox5") && !hidden("GroupBox7") && hidden("GroupBox11"));
    QVERIFY(!hidden("Label10") && !hidden("Label16") && hidden("Label53") && hidden("Label72"));
    QVERIFY(hidden("Button12") && hidden("Button4") && !hidden("Button5") && !hidden("Button3"));
    // Timer3 stops, but ChannelCount stays awaited, so every later block is applied too.
    QVERIFY(!form->exchange->Timer3.enabled());
    QCOMPARE(form->exchange->PendingReply, kr::Reply::ChannelCount);
    QCOMPARE(form->exchange->TimeoutNotice, kr::Notice::ConnectionTimeout);

    // Every block before the next command is applied again: "08" hides the
    // heading of channels 9-16, and a later "16" does not bring it back.
    reply(Via::Serial, "QQQ#QV#:08#");
    QTRY_VERIFY_WITH_TIMEOUT(hidden("GroupBox7"), 5000);
    QVERIFY(hidden("Label16") && !hidden("Label10"));
    reply(Via::Serial, "QQQ#QV#:16#");
    QTRY_VERIFY_WITH_TIMEOUT(!hidden("GroupBox7"), 5000);
    // Label16 stays hidden: a larger count brings back groups, but not a heading a smaller count
    // hid.
    QVERIFY(hidden("Label16"));

    // An unrecognised count hides every group and "Query(1-16)" for good.
    reply(Via::Serial, "QQQ#QV#");
    QTRY_VERIFY_WITH_TIMEOUT(hidden("GroupBox5"), 5000);
    QVERIFY(hidden("Button5") && !hidden("Button3"));
    // After 32 every group comes back, but Button5 and Label16 stay hidden.
    reply(Via::Serial, "QQQ#QV#:32#");
    QTRY_VERIFY_WITH_TIMEOUT(!hidden("GroupBox11"), 5000);
    QVERIFY(!hidden("GroupBox5") && !hidden("GroupBox9") && !hidden("Label53") && !hidden("Button12"));
    QVERIFY(hidden("Button5") && hidden("Label16"));
}

void TestGatewayWindow::channelCountOverTcp()
{
    connectTcp();
    // Index 1 of the link selector puts the query on TCP.
    form->ComboBox2->setItemIndex(1);
    click(QStringLiteral("Button6"));
    QCOMPARE(server->read(7), QByteArray("QQQ#QV#"));
    reply(Via::Tcp, "QQQ#QV#:08#");
    QTRY_VERIFY_WITH_TIMEOUT(hidden("GroupBox7"), 5000);
    QVERIFY(!hidden("GroupBox5") && hidden("GroupBox9") && hidden("GroupBox11"));
    QVERIFY(!hidden("Label10") && hidden("Label16") && hidden("Button4") && hidden("Button12"));
    QCOMPARE(form->Memo10->toPlainText(), QStringLiteral("QQQ#QV#:08#"));

    // Over TCP the count comes from RxBytes, so a short chunk reuses the
    // characters an earlier one left there (serial would see no count).
    reply(Via::Tcp, "QQQ#QV#:16#");
    QTRY_VERIFY_WITH_TIMEOUT(!hidden("GroupBox7"), 5000);
    // The four-byte chunk changes only Memo10; the groups keep the layout the previous 16 set.
    reply(Via::Tcp, "QQQ#");
    QTRY_COMPARE_WITH_TIMEOUT(form->Memo10->toPlainText(), QStringLiteral("QQQ#"), 5000);
    QVERIFY(!hidden("GroupBox5") && !hidden("GroupBox7") && hidden("GroupBox9") && hidden("GroupBox11"));

    // With the serial link selected a TCP chunk is captured but the rule
    // does not run; its count is used by the next chunk read in TCP mode.
    form->ComboBox2->setItemIndex(0);
    reply(Via::Tcp, "QQQ#QV#:32#");
    // ReplyText holds the captured chunk, while Memo10 keeps the earlier "QQQ#".
    QTRY_COMPARE_WITH_TIMEOUT(form->exchange->ReplyText, QByteArray("QQQ#QV#:32#"), 5000);
    QVERIFY(hidden("GroupBox9") && hidden("GroupBox11"));
    QCOMPARE(form->Memo10->toPlainText(), QStringLiteral("QQQ#"));
    form->ComboBox2->setItemIndex(1);
    // "QQ" carries no count of its own; the 32 left by the previous chunk brings every group back.
    reply(Via::Tcp, "QQ");
    QTRY_VERIFY_WITH_TIMEOUT(!hidden("GroupBox11"), 5000);
    QVERIFY(!hidden("GroupBox5") && !hidden("GroupBox7") && !hidden("GroupBox9"));
    QCOMPARE(form->Memo10->toPlainText(), QStringLiteral("QQ"));
}

// QTEST_MAIN builds a full QApplication, which the window needs, unlike the command-line test.
QTEST_MAIN(TestGatewayWindow)
#include "test_gateway_window.moc"
