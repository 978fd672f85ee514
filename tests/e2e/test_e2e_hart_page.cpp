// The page "Transparent Transmission Test" end to end against the built
// kr400m-sim, over its pseudo-terminal and over loopback TCP: command 0
// identifies the channel's simulated instrument, command 3 addressed with
// that identity fills the four variables with their units, typed frames go
// to channel 1's instrument and are only shown, requests nobody answers stay
// quiet, and a reply cut in two over serial leaves the decoders its second
// block.
#include "simprocess.h"
#include "toolwindow.h"

#include <QLocale>
#include <QtEndian>
#include <QtTest>

#include <cmath>

using namespace e2e;

namespace {

// The same 32-channel argument list as on the other pages. Cases that pass it share one simulator.
const QStringList Gateway32{QStringLiteral("--channels"), QStringLiteral("32")};

// The four kinds of instrument that repeat over the channels (1, 5, 9, ...;
// 2, 6, ...; 3, 7, ...; 4, 8, ...) as docs/protocol.md gives them, with the
// entries of the window's unit lists that their unit codes select.
struct Profile {
    // The manufacturer ID and device type that command 0 must report for channels of this kind.
    quint8 manufacturerId;
    quint8 deviceType;
    // The texts the four unit lists must show after command 3, in variable order.
    QStringList units;
};
// Indexed by (channel - 1) % 4, so the entry order must follow the channel order 1, 2, 3, 4.
const Profile Profiles[4] = {
    {0x26, 0x06, {"KPa", "℃", "%", "inH20"}},
    {0x2A, 0x1B, {"℃", "other", "℃", "%"}},           // ohm (37) is not in the list
    {0x45, 0x4F, {"CuMtr_hr", "mtr_s", "CuMtr", "metTOM_min"}},
    {0x37, 0x0C, {"bar", "M", "KG_CuMtr", "%"}},
};
// Channel 1, 5 and 9 give entry 0. Channel 32 gives 31 % 4 = 3, the fourth entry. Channels start
// at 1; channel 0 would give a negative index.
const Profile &profileOf(int channel)
{
    return Profiles[(channel - 1) % 4];
}

// XOR of every byte; an empty array gives 0.
quint8 xorOf(const QByteArray &b)
{
    quint8 x = 0;
    for (char c : b)
        x ^= quint8(c);
    return x;
}

// Appends the XOR checksum. For example, 02 80 00 00 gives 02 ^ 80 = 82, so the result is 02 80 00
// 00 82, the literal that the other cases write out directly.
QByteArray withChecksum(const QByteArray &frame)
{
    return frame + char(xorOf(frame));
}

// The channel goes in as a zero-based byte (channel 1 gives 00), followed by 66 55 01. The
// window's request must start with exactly these four bytes.
QByteArray header(int channel)
{
    return QByteArray(1, char(channel - 1)) + QByteArray::fromHex("665501");
}

// The identity in a command 0 reply, read as HART frames it: preambles, the
// delimiter, address, command, byte count, response code, status, data.
struct Identity {
    // Set only when the first data byte is FE. A reply with the right framing but another first
    // byte still fails the case.
    bool found = false;
    quint8 manufacturerId = 0, deviceType = 0, preambles = 0;
    quint32 deviceId = 0;
};
// Skips the FF preambles, and at least two are required. At delimiter position d, the reply holds:
// delimiter 06, one address byte, command (must be 0), byte count, response code, status, then
// data from d + 6. The size check covers 12 data bytes plus the checksum, so 5 preambles need at
// least 24 bytes.
Identity identityIn(const QByteArray &reply)
{
    Identity id;
    qsizetype d = 0;
    while (d < reply.size() && quint8(reply[d]) == 0xFF)
        ++d;
    // 12 data bytes from a HART 5 instrument (universal revision 5), 22 from a HART 7 one.
    if (d < 2 || reply.size() < d + 6 + 12 + 1 || quint8(reply[d]) != 0x06 || reply[d + 2] != 0)
        return id;
    // Revision is data byte 4. The size check above already guarantees that this byte exists.
    const int revision = quint8(reply[d + 6 + 4]);
    // The byte count is the data length plus 2, for the response code and status: 14 for revision
    // 5, 24 for revision 7. Any other pairing is not taken as an identity.
    if (!((revision == 5 && reply[d + 3] == 12 + 2) || (revision == 7 && reply[d + 3] == 22 + 2)))
        return id;
    // Only the first 12 data bytes are read. The fields used here sit at the same places for both
    // revisions.
    const QByteArray data = reply.mid(d + 6, 12);
    id.found = quint8(data[0]) == 0xFE;
    id.manufacturerId = quint8(data[1]);
    id.deviceType = quint8(data[2]);
    id.preambles = quint8(data[3]);
    // The device ID is the big-endian 24-bit value in data bytes 9 to 11.
    id.deviceId = quint32(quint8(data[9])) << 16 | quint32(quint8(data[10])) << 8 | quint8(data[11]);
    return id;
}

// The four dynamic variables of a command 3 reply (long frame).
struct Variables {
    bool found = false;
    quint8 units[4]{};
    float values[4]{};
};
// Long frame: delimiter 86, five address bytes, command 3 at d + 6, and byte count 26 at d + 7.
// Data starts at d + 10, after the response code and status. Its first four bytes are skipped,
// then four groups of one unit byte and a big-endian float follow. The size check covers those 24
// bytes plus the checksum.
Variables variablesIn(const QByteArray &reply)
{
    Variables v;
    qsizetype d = 0;
    while (d < reply.size() && quint8(reply[d]) == 0xFF)
        ++d;
    if (reply.size() < d + 10 + 24 + 1 || quint8(reply[d]) != 0x86 || reply[d + 6] != 3 || reply[d + 7] != 26)
        return v;
    for (int i = 0; i < 4; ++i) {
        // With 6 preambles, d is 6 and the unit bytes sit at 20, 25, 30 and 35.
        const qsizetype at = d + 10 + 4 + 5 * i;
        v.units[i] = quint8(reply[at]);
        v.values[i] = qFromBigEndian<float>(reply.constData() + at + 1);
    }
    v.found = true;
    return v;
}

// The three arrays are matched by index: ValueBoxes[i] shows the value whose unit UnitLists[i]
// selects.
const char *const ValueBoxes[4] = {"Edit25", "Edit26", "Edit27", "Edit30"};
const char *const UnitLists[4] = {"ComboBox3", "ComboBox31", "ComboBox32", "ComboBox33"};
const char *const IdentityBoxes[4] = {"Edit28", "Edit29", "Edit31", "Edit32"};

// findChild gives null for a name the form lacks. The callers pass only names from the arrays
// above.
QLineEdit *box(ToolWindow &w, const char *name)
{
    return w.form->findChild<QLineEdit *>(QLatin1String(name));
}

kr::DropDownList *unitList(ToolWindow &w, int i)
{
    return w.form->findChild<kr::DropDownList *>(QLatin1String(UnitLists[i]));
}

// The log prefix that waitRequest matches, so "tcp" also matches "tcp1" and so on. The side
// connection's link is still excluded.
QString kindOf(Link link)
{
    return link == Link::Tcp ? QStringLiteral("tcp") : QStringLiteral("pty");
}

} // namespace

// The helpers chain: command0 returns the identity, and command3 and the unanswered case build
// their long address from it. command3 therefore needs an earlier command0 on the same channel.
class TestE2eHartPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void identityThenVariables_data();
    void identityThenVariables();
    void unanswered_data();
    void unanswered();
    void typedFrame_data();
    void typedFrame();
    void silentGateway_data();
    void silentGateway();
    void splitReply_data();
    void splitReply();

private:
    // Command 0 through the window on the selected channel; returns the
    // identity that the simulator sent back, as its log shows it.
    // `blocks`: how many blocks the simulator sends the reply in.
    Identity command0(ToolWindow &w, SimProcess &sim, Link link, int channel, quint8 masterBit, int preambles,
                      int blocks = 1);
    // Command 3 through the window; returns the simulator's reply.
    QByteArray command3(ToolWindow &w, SimProcess &sim, Link link, int channel, quint8 masterBit, int preambles,
                        const Identity &id);
    SimPool pool;
};

void TestE2eHartPage::initTestCase()
{
#ifndef KR_SIM_EXECUTABLE
    QSKIP("kr400m-sim is not built");
#endif
    QLocale::setDefault(QLocale::c());
}

void TestE2eHartPage::cleanupTestCase()
{
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

// The request must be the header, then preambles FF bytes, then the checksummed short frame 02,
// master bit, 00, 00. Channel 1 with 0x80 and 6 preambles gives 00 66 55 01, then FF six times,
// then 02 80 00 00 82. The checks run inside lambdas because QCOMPARE and QVERIFY return void on
// failure; currentTestFailed then tells the caller to stop.
Identity TestE2eHartPage::command0(ToolWindow &w, SimProcess &sim, Link link, int channel, quint8 masterBit, int preambles,
                                   int blocks)
{
    const QByteArray request = header(channel) + QByteArray(preambles, char(0xFF))
                               + withChecksum(QByteArray::fromHex("02") + char(masterBit) + QByteArray(2, '\0'));
    const int from = sim.mark();
    w.click(w.form->Button7);
    if (QTest::currentTestFailed())
        return {};
    [&] { QCOMPARE(w.form->Edit8->text(), hexText(request)); }();
    const int rx = sim.waitRequest(kindOf(link), request, from);
    [&] { QVERIFY2(rx >= 0, qPrintable(sim.logText())); }();
    if (QTest::currentTestFailed())
        return {};
    // The blocks are joined, because the memo is expected to show the whole reply. Callers on a
    // split simulator pass 2.
    const QByteArray reply = sim.replyBlocks(rx, blocks).join();
    [&] {
        QTRY_COMPARE_WITH_TIMEOUT(w.memo(), hexText(reply), 3000);
        w.waitDecoded();
    }();
    // The identity is taken from the simulator's log rather than from the window. The caller can
    // then compare the boxes against what was really sent.
    return identityIn(reply);
}

// The first address byte is the master bit OR the low six bits of the manufacturer ID. For
// example, 0x45 gives 0x05 | 0x80 = 0x85. Device type and the three device-ID bytes, high byte
// first, follow. The frame is 82, the address, 03 00, then the XOR.
QByteArray TestE2eHartPage::command3(ToolWindow &w, SimProcess &sim, Link link, int channel, quint8 masterBit,
                                     int preambles, const Identity &id)
{
    const QByteArray address = QByteArray(1, char(masterBit | (id.manufacturerId & 0x3F))) + char(id.deviceType)
                               + char(id.deviceId >> 16) + char(id.deviceId >> 8) + char(id.deviceId);
    const QByteArray request = header(channel) + QByteArray(preambles, char(0xFF))
                               + withChecksum(QByteArray::fromHex("82") + address + QByteArray::fromHex("0300"));
    const int from = sim.mark();
    w.click(w.form->Button16);
    if (QTest::currentTestFailed())
        return {};
    [&] { QCOMPARE(w.form->Edit8->text(), hexText(request)); }();
    const int rx = sim.waitRequest(kindOf(link), request, from);
    [&] { QVERIFY2(rx >= 0, qPrintable(sim.logText())); }();
    if (QTest::currentTestFailed())
        return {};
    // reply() waits for one block and joins every block logged before the link's next request.
    const QByteArray reply = sim.reply(rx);
    [&] {
        QTRY_COMPARE_WITH_TIMEOUT(w.memo(), hexText(reply), 3000);
        w.waitDecoded();
    }();
    return reply;
}

// Mode 0 (master) gives master bit 0x80 and mode 1 gives 0x00. The preamble text is typed as it
// stands, and "$A" must give 10 preambles.
void TestE2eHartPage::identityThenVariables_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("mode");          // 0 master, 1 backup master
    QTest::addColumn<QString>("preambles"); // as typed into Edit9
    QTest::addColumn<int>("preambleCount");

    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *on = link == Link::Serial ? ", serial" : ", tcp";
        QTest::newRow(qPrintable(QStringLiteral("No.1 pressure") + on)) << link << 1 << 0 << "6" << 6;
        QTest::newRow(qPrintable(QStringLiteral("No.2 temperature, backup master") + on)) << link << 2 << 1 << "6" << 6;
        QTest::newRow(qPrintable(QStringLiteral("No.3 flow, manufacturer above 0x3F") + on)) << link << 3 << 0 << "5" << 5;
        QTest::newRow(qPrintable(QStringLiteral("No.4 level, 3 preambles") + on)) << link << 4 << 0 << "3" << 3;
        QTest::newRow(qPrintable(QStringLiteral("No.32 level, $A preambles") + on)) << link << 32 << 1 << "$A" << 10;
    }
}

void TestE2eHartPage::identityThenVariables()
{
    QFETCH(Link, link);
    QFETCH(int, channel);
    QFETCH(int, mode);
    QFETCH(QString, preambles);
    QFETCH(int, preambleCount);

    SimProcess *sim = pool.get(Gateway32);
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    E2E_DO(w.pick(w.form->ComboBox30, channel - 1));
    E2E_DO(w.pick(w.form->ComboBox42, mode));
    w.form->Edit9->setText(preambles);
    // The master bit must follow the mode picked in ComboBox42. command0 and command3 build their
    // expected requests from it.
    const quint8 masterBit = mode == 0 ? 0x80 : 0x00;
    const Profile &profile = profileOf(channel);

    // Command 0: the instrument's identity into the four boxes.
    const Identity id = command0(w, *sim, link, channel, masterBit, preambleCount);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(id.found);
    QCOMPARE(id.manufacturerId, profile.manufacturerId);
    QCOMPARE(id.deviceType, profile.deviceType);
    // The check only requires the reported preamble count to lie between 5 and 10; it does not
    // require it to equal the count sent.
    QVERIFY(id.preambles >= 5 && id.preambles <= 10);
    QCOMPARE(w.form->Edit28->text(), QString::number(profile.manufacturerId));
    QCOMPARE(w.form->Edit29->text(), QString::number(profile.deviceType));
    QCOMPARE(w.form->Edit31->text(), QString::number(id.preambles));
    QCOMPARE(w.form->Edit32->text(), QString::number(id.deviceId));
    // After a decoded reply, the window no longer waits for any kind of reply.
    QCOMPARE(w.exchange().PendingReply, kr::Reply::None);

    // Command 3 to that identity: four variables with the profile's units.
    const QByteArray reply = command3(w, *sim, link, channel, masterBit, preambleCount, id);
    if (QTest::currentTestFailed())
        return;
    const Variables v = variablesIn(reply);
    QVERIFY2(v.found, qPrintable(hexText(reply)));
    double first[4];
    for (int i = 0; i < 4; ++i) {
        const QString text = box(w, ValueBoxes[i])->text();
        QVERIFY2(!text.isEmpty(), ValueBoxes[i]);
        QVERIFY(std::isfinite(v.values[i]));
        // The value as sent, at most 15 significant digits, cut to 9 characters.
        QCOMPARE(text, QString::number(double(v.values[i]), 'g', 15).left(9));
        bool isNumber = false;
        // Each value is kept, so the second command 3 can be compared against it.
        first[i] = text.toDouble(&isNumber);
        QVERIFY2(isNumber, qPrintable(text));
        QCOMPARE(unitList(w, i)->currentText(), profile.units[i]);
    }
    QCOMPARE(w.exchange().PendingReply, kr::Reply::None);

    // The variables move slowly: a second reading stays close to the first,
    // and a flow meter's totaliser has counted on.
    E2E_DO(command3(w, *sim, link, channel, masterBit, preambleCount, id));
    for (int i = 0; i < 4; ++i) {
        const double again = box(w, ValueBoxes[i])->text().toDouble();
        // The tolerance is 5 % of the first reading plus 0.001. A first value of 100 lets the
        // second lie between 95 and 105.001.
        QVERIFY2(std::abs(again - first[i]) <= 0.05 * std::abs(first[i]) + 1e-3,
                 qPrintable(QStringLiteral("%1: %2 then %3").arg(ValueBoxes[i]).arg(first[i]).arg(again)));
        QCOMPARE(unitList(w, i)->currentText(), profile.units[i]);
    }
    // Index 2 is the flow profile (channels 3, 7, ...). Its third variable, in "CuMtr", must have
    // grown between the two readings.
    if ((channel - 1) % 4 == 2)
        QVERIFY2(box(w, ValueBoxes[2])->text().toDouble() > first[2], qPrintable(box(w, ValueBoxes[2])->text()));
    E2E_DO(w.noBoxes());
}

void TestE2eHartPage::unanswered_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("otherIdentity");

    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *on = link == Link::Serial ? ", serial" : ", tcp";
        QTest::newRow(qPrintable(QStringLiteral("command 0 to a channel the gateway lacks") + on)) << link << false;
        QTest::newRow(qPrintable(QStringLiteral("command 3 with another channel's identity") + on)) << link << true;
    }
}

// Nothing answers: the wait ends without a notice and the boxes stay empty.
void TestE2eHartPage::unanswered()
{
    QFETCH(Link, link);
    QFETCH(bool, otherIdentity);

    // An 8-channel simulator, so channel 9 does not exist there.
    SimProcess *sim = pool.get({QStringLiteral("--channels"), QStringLiteral("8")});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));

    QByteArray request;
    QString note;
    if (otherIdentity) {
        // No.1's instrument identified, then the command 3 goes to No.2.
        const Identity id = command0(w, *sim, link, 1, 0x80, 6);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(id.found);
        QCOMPARE(w.form->Edit28->text(), QString::number(id.manufacturerId));
        // Index 1 of ComboBox30 is channel 2. The address still comes from channel 1's instrument.
        E2E_DO(w.pick(w.form->ComboBox30, 1));
        const QByteArray address = QByteArray(1, char(0x80 | (id.manufacturerId & 0x3F))) + char(id.deviceType)
                                   + char(id.deviceId >> 16) + char(id.deviceId >> 8) + char(id.deviceId);
        request = header(2) + QByteArray(6, char(0xFF))
                  + withChecksum(QByteArray::fromHex("82") + address + QByteArray::fromHex("0300"));
        // The note must equal the simulator's text exactly, not just end with it.
        note = QStringLiteral("channel 2: long address of another instrument, no answer");
    } else {
        // Index 8 is channel 9. 0280000082 is the command 0 frame with its XOR already appended.
        E2E_DO(w.pick(w.form->ComboBox30, 8));
        request = header(9) + QByteArray(6, char(0xFF)) + QByteArray::fromHex("0280000082");
        note = QStringLiteral("channel 9: no such channel, no answer");
    }

    QPushButton *button = otherIdentity ? w.form->Button16 : w.form->Button7;
    // Command 3 is judged by its value boxes and command 0 by its identity boxes.
    const char *const *boxes = otherIdentity ? ValueBoxes : IdentityBoxes;
    const int from = sim->mark();
    E2E_DO(w.click(button));
    const int rx = sim->waitRequest(kindOf(link), request, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    QCOMPARE(sim->note(rx), note);
    QVERIFY(w.exchange().Timer3.enabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.exchange().Timer3.enabled(), 5000);
    QVERIFY(sim->replyBlocks(rx, 1, 0).isEmpty());
    E2E_DO(w.noBoxes());
    QCOMPARE(w.memo(), QString());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(box(w, boxes[i])->text(), QString());
    // After the wait lapses, the window still holds the kind of reply it was waiting for.
    QCOMPARE(w.exchange().PendingReply, otherIdentity ? kr::Reply::HartVariables : kr::Reply::HartIdentity);
}

// Command 200 is expected to come back with response code 64.
void TestE2eHartPage::typedFrame_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("typed");      // "%A" stands for No.1's long address
    QTest::addColumn<quint8>("command");
    QTest::addColumn<quint8>("responseCode");

    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *on = link == Link::Serial ? ", serial" : ", tcp";
        QTest::newRow(qPrintable(QStringLiteral("command 0") + on)) << link << "02 80 00 00" << quint8(0) << quint8(0);
        QTest::newRow(qPrintable(QStringLiteral("command 3, long address") + on))
            << link << "82 %A 03 00" << quint8(3) << quint8(0);
        QTest::newRow(qPrintable(QStringLiteral("command 200, not implemented") + on))
            << link << "02 80 C8 00" << quint8(200) << quint8(64);
    }
}

// A frame typed without the pass-through header reaches channel 1's
// instrument; its reply is shown in hexadecimal and decoded by nobody.
void TestE2eHartPage::typedFrame()
{
    QFETCH(Link, link);
    QFETCH(QString, typed);
    QFETCH(quint8, command);
    QFETCH(quint8, responseCode);

    SimProcess *sim = pool.get(Gateway32);
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    if (typed.contains(QLatin1String("%A"))) {
        // No.1's identity, asked on the side connection.
        const Identity id = identityIn(sim->ask(header(1) + QByteArray(5, char(0xFF)) + QByteArray::fromHex("0280000082")));
        QVERIFY(id.found);
        const QByteArray address = QByteArray(1, char(0x80 | (id.manufacturerId & 0x3F))) + char(id.deviceType)
                                   + char(id.deviceId >> 16) + char(id.deviceId >> 8) + char(id.deviceId);
        // The address goes in as upper-case hexadecimal bytes separated by spaces, the form the
        // frame is typed in.
        typed.replace(QLatin1String("%A"), QString::fromLatin1(address.toHex(' ').toUpper()));
    }
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    w.form->Edit10->setText(typed);

    const QByteArray typedBytes = QByteArray::fromHex(typed.toLatin1());
    // For a typed frame, the window sends six FF bytes and the frame with its XOR, with no channel
    // header in front.
    const QByteArray request = QByteArray(6, char(0xFF)) + withChecksum(typedBytes);
    const int from = sim->mark();
    E2E_DO(w.click(w.form->Button20));
    QCOMPARE(w.form->Edit8->text(), hexText(request));
    const int rx = sim->waitRequest(kindOf(link), request, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    QVERIFY2(sim->note(rx).startsWith(QLatin1String("bare frame, channel 1: ")), qPrintable(sim->note(rx)));
    const QByteArray reply = sim->reply(rx);
    qsizetype d = 0;
    while (d < reply.size() && quint8(reply[d]) == 0xFF)
        ++d;
    // When the typed delimiter has the 0x80 bit set, the address is 5 bytes long; otherwise it is
    // 1 byte.
    const qsizetype addressBytes = (quint8(typedBytes[0]) & 0x80) ? 5 : 1;
    // Ensures that every byte up to the response code, at d + 3 + addressBytes, is present.
    QVERIFY(reply.size() > d + addressBytes + 3);
    // Delimiter 82 must be answered with 86, and 02 with 06.
    QCOMPARE(quint8(reply[d]), quint8(typedBytes[0]) == 0x82 ? quint8(0x86) : quint8(0x06));
    QCOMPARE(reply.mid(d + 1, addressBytes), typedBytes.mid(1, addressBytes));
    QCOMPARE(quint8(reply[d + 1 + addressBytes]), command);
    QCOMPARE(quint8(reply[d + 3 + addressBytes]), responseCode);

    QTRY_COMPARE_WITH_TIMEOUT(w.memo(), hexText(reply), 3000);
    // Both timers are stopped once the reply is shown.
    QVERIFY(!w.exchange().Timer3.enabled());
    QVERIFY(!w.exchange().Timer2.enabled());
    QCOMPARE(w.exchange().PendingReply, kr::Reply::HartTyped);
    // A typed frame's reply fills neither the identity boxes nor the value boxes, even when it is
    // a command 0 or 3 reply.
    for (const char *name : IdentityBoxes)
        QCOMPARE(box(w, name)->text(), QString());
    for (const char *name : ValueBoxes)
        QCOMPARE(box(w, name)->text(), QString());
    E2E_DO(w.noBoxes());
}

void TestE2eHartPage::silentGateway_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("button");

    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *on = link == Link::Serial ? ", serial" : ", tcp";
        QTest::newRow(qPrintable(QStringLiteral("command 0") + on)) << link << "Button7";
        QTest::newRow(qPrintable(QStringLiteral("typed frame") + on)) << link << "Button20";
    }
}

// The HART commands show nothing when no reply comes. (Command 3 is not
// among them: without an identity, which a silent gateway never gives, it
// goes to an address no instrument has.)
void TestE2eHartPage::silentGateway()
{
    QFETCH(Link, link);
    QFETCH(QString, button);

    SimProcess *sim = pool.get({QStringLiteral("--silent")});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    E2E_DO(w.connect(link, sim->serialPath(), sim->port()));
    // Edit10 is filled so that the typed-frame row has a frame to send.
    w.form->Edit10->setText(QStringLiteral("02 80 00 00"));

    const int from = sim->mark();
    E2E_DO(w.click(w.form->findChild<QPushButton *>(button)));
    // The request is taken from what the window shows in Edit8, so each button's own frame is the
    // one awaited.
    const QByteArray request = QByteArray::fromHex(w.form->Edit8->text().toLatin1());
    QVERIFY(!request.isEmpty());
    const int rx = sim->waitRequest(kindOf(link), request, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    QVERIFY2(sim->note(rx).endsWith(QLatin1String("silent: no answer")), qPrintable(sim->note(rx)));
    QVERIFY(w.exchange().Timer3.enabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.exchange().Timer3.enabled(), 5000);
    E2E_DO(w.noBoxes());
    QCOMPARE(w.memo(), QString());
}

void TestE2eHartPage::splitReply_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("command");

    QTest::newRow("command 0, serial") << Link::Serial << 0;
    QTest::newRow("command 0, tcp") << Link::Tcp << 0;
    QTest::newRow("command 3, serial") << Link::Serial << 3;
    QTest::newRow("command 3, tcp") << Link::Tcp << 3;
}

// Over serial each half of the reply is its own capture and the decoder sees
// the second, which holds no frame start: command 0 empties its boxes,
// command 3 leaves its value boxes empty. Over TCP the hold joins the halves.
void TestE2eHartPage::splitReply()
{
    QFETCH(Link, link);
    QFETCH(int, command);

    SimProcess *sim = pool.get({QStringLiteral("--split-ms"), QStringLiteral("200")});
    QVERIFY2(sim->isReady(), qPrintable(sim->logText()));
    ToolWindow w;
    QVERIFY(w.exposed);
    // Both links, so that command 3 can use an identity taken over TCP.
    E2E_DO(w.connect(Link::Tcp, sim->serialPath(), sim->port()));
    if (command == 3) {
        // The split simulator also cuts this reply, so both of its blocks are awaited.
        const Identity id = command0(w, *sim, Link::Tcp, 1, 0x80, 6, 2);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(id.found);
        QCOMPARE(w.form->Edit32->text(), QString::number(id.deviceId));
    }
    // For serial rows, ComboBox2 index 0 is picked before sending. The request is then awaited on
    // the pty link.
    if (link == Link::Serial)
        E2E_DO(w.pick(w.form->ComboBox2, 0));

    const int from = sim->mark();
    E2E_DO(w.click(command == 0 ? w.form->Button7 : w.form->Button16));
    const QByteArray request = QByteArray::fromHex(w.form->Edit8->text().toLatin1());
    const int rx = sim->waitRequest(kindOf(link), request, from);
    QVERIFY2(rx >= 0, qPrintable(sim->logText()));
    const QList<QByteArray> blocks = sim->replyBlocks(rx, 2);
    QCOMPARE(blocks.size(), 2);
    const QByteArray whole = blocks[0] + blocks[1];
    // The decoder sees only what the memo shows: over serial the second block, which holds no
    // frame start, and over TCP the whole reply.
    const QByteArray seen = link == Link::Serial ? blocks[1] : whole;
    QTRY_COMPARE_WITH_TIMEOUT(w.memo(), hexText(seen), 4000);
    E2E_DO(w.waitDecoded());
    QTest::qWait(400);
    QCOMPARE(w.memo(), hexText(seen));

    if (command == 0) {
        // The expected identity is read from the joined reply. Over serial it only proves that the
        // reply held one the window did not decode.
        const Identity id = identityIn(whole);
        QVERIFY(id.found);
        const QStringList expected = link == Link::Serial
                                         ? QStringList{"", "", "", ""}
                                         : QStringList{QString::number(id.manufacturerId), QString::number(id.deviceType),
                                                       QString::number(id.preambles), QString::number(id.deviceId)};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(box(w, IdentityBoxes[i])->text(), expected[i]);
    } else {
        const Variables v = variablesIn(whole);
        QVERIFY(v.found);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(box(w, ValueBoxes[i])->text(),
                     link == Link::Serial ? QString() : QString::number(double(v.values[i]), 'g', 15).left(9));
    }
    // Both links end without a pending reply, whether or not anything was decoded.
    QCOMPARE(w.exchange().PendingReply, kr::Reply::None);
    E2E_DO(w.noBoxes());
}

QTEST_MAIN(TestE2eHartPage)
#include "test_e2e_hart_page.moc"
