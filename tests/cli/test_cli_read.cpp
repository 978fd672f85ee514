// kr400m-cli's reading commands end to end: the built program against the
// built kr400m-sim (8, 16 and 32 channels), over its pseudo-terminal and over
// loopback TCP. Each command's --json output is parsed back and checked
// against the gateway state set beforehand through the simulator's side
// connection, or against the very bytes the simulator logged as its reply;
// the requests the simulator logged show what was asked, and that nothing
// beyond the gateway's channels was.
#include "clirunner.h"
#include "hartlog.h"
#include "hartvalue.h"
#include "instruments.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace clisim;
using e2e::SimProcess;

namespace {

// The cases set the RS485 settings on the side connection and go on
// reading over the serial port at 9600 baud: the simulator answers whatever
// the line settings.
QStringList gatewayOf(int channels)
{
    // For example, gatewayOf(16) gives {"--channels", "16", "--any-line"}. This is a separate
    // helper from test_cli_instruments.cpp's gatewayOf, because each file keeps it in its own
    // anonymous namespace.
    return {QStringLiteral("--channels"), QString::number(channels), QStringLiteral("--any-line")};
}

// The object's keys, sorted, so they can be compared against sorted({...}) whatever order the keys
// come in.
QStringList keysOf(const QJsonObject &o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// Takes the list by value and returns a sorted copy, so a braced list can be passed straight in.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

// Checks each reading command's --json output, and for some commands its text output, against
// gateway state set through the side connection or against the simulator's logged frames. The
// logged requests show exactly what was asked.
class TestCliRead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void channelCount_data();
    void channelCount();
    void system_data();
    void system();
    void types_data();
    void types();
    void hartParams_data();
    void hartParams();
    void identify_data();
    void identify();
    void read_data();
    void read();
    void scan_data();
    void scan();
    void scanProgressOnTerminal();
    void hartFrame_data();
    void hartFrame();
    void textOutput_data();
    void textOutput();
    void traceOfAnExchange_data();
    void traceOfAnExchange();

private:
    SimProcess *sim(int channels);
    CliRun run(SimProcess *s, Link link, const QStringList &args);
    // The reply the simulator logged to the request noted `note` since `from`.
    QByteArray loggedReply(SimProcess *s, Link link, const QString &note, int from, QByteArray *request = nullptr);
    // Checks an identity object against the logged command 0 reply it must have come from, and
    // against the documented instrument.
    void checkIdentity(const QJsonObject &identity, int channel, const QByteArray &command0Reply);
    // Checks the four process variables against the logged command 3 reply and the documented
    // units.
    void checkVariables(const QJsonArray &variables, int channel, const QByteArray &command3Reply);

    e2e::SimPool pool;
};

void TestCliRead::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
}

void TestCliRead::cleanupTestCase()
{
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

SimProcess *TestCliRead::sim(int channels)
{
    // The pooled simulator for this channel count, started with --any-line. Null if it is not
    // ready.
    SimProcess *s = pool.get(gatewayOf(channels));
    return s->isReady() ? s : nullptr;
}

// Puts the arguments that select the link in front of the command's own.
CliRun TestCliRead::run(SimProcess *s, Link link, const QStringList &args)
{
    return runCli(linkArgs(*s, link) + args);
}

QByteArray TestCliRead::loggedReply(SimProcess *s, Link link, const QString &note, int from, QByteArray *request)
{
    // The log index of the request whose note matches, searched from `from` on. A negative index
    // gives an empty reply, which callers test with isEmpty.
    const int rx = findRequest(*s, link, note, from);
    if (rx < 0)
        return {};
    // When asked, also hands back the raw bytes of the request that the reply answers.
    if (request)
        *request = s->entries()[rx].bytes;
    return s->reply(rx);
}

void TestCliRead::checkIdentity(const QJsonObject &identity, int channel, const QByteArray &command0Reply)
{
    // Exactly these five keys; the status key is removed beforehand where the output has one.
    QCOMPARE(keysOf(identity), sorted({"channel", "manufacturer_id", "device_type", "preambles", "device_id"}));
    const LoggedFrame f = parseLoggedFrame(command0Reply);
    // 12 data bytes from a HART 5 instrument, 22 from a HART 7 one.
    QVERIFY2(f.ok && f.command == 0 && f.payload.size() >= 12, qPrintable(spacedHex(command0Reply)));
    // Reads data byte i as an unsigned value from 0 to 255.
    const auto byte = [&](int i) { return int(std::uint8_t(f.payload[i])); };
    // Byte 4 of the data is the revision, and it must agree with the reply's size: 5 with 12
    // bytes, or 7 with 22.
    QVERIFY2((byte(4) == 5 && f.payload.size() == 12) || (byte(4) == 7 && f.payload.size() == 22),
             qPrintable(spacedHex(command0Reply)));
    QCOMPARE(identity["channel"].toInt(-1), channel);
    QCOMPARE(identity["manufacturer_id"].toInt(-1), byte(1));
    QCOMPARE(identity["device_type"].toInt(-1), byte(2));
    QCOMPARE(identity["preambles"].toInt(-1), byte(3));
    // The device ID is data bytes 9 to 11 in hex with the spaces removed, six upper-case digits.
    QCOMPARE(identity["device_id"].toString(), spacedHex(f.payload.mid(9, 3)).remove(QLatin1Char(' ')));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{6}$")).match(identity["device_id"].toString()).hasMatch());
    // The simulator's instruments, as documented.
    QCOMPARE(identity["manufacturer_id"].toInt(), int(profileOf(channel).manufacturerId));
    QCOMPARE(identity["device_type"].toInt(), int(profileOf(channel).deviceType));
    QCOMPARE(identity["preambles"].toInt(), f.preambles); // it sends the preambles it asks for
    // The preamble count stays within 5 to 10.
    QVERIFY(f.preambles >= 5 && f.preambles <= 10);
}

void TestCliRead::checkVariables(const QJsonArray &variables, int channel, const QByteArray &command3Reply)
{
    const LoggedFrame f = parseLoggedFrame(command3Reply);
    // 24 data bytes: 4 bytes first, then 5 bytes for each of the four variables.
    QVERIFY2(f.ok && f.command == 3 && f.payload.size() == 24, qPrintable(spacedHex(command3Reply)));
    QCOMPARE(variables.size(), 4);
    const char *const names[4] = {"PV", "SV", "TV", "QV"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject v = variables[i].toObject();
        QCOMPARE(keysOf(v), sorted({"name", "value", "text", "unit_code", "unit"}));
        // Variable i's 5 bytes: a unit code, then a big-endian float. For the QV (i = 3) they
        // start at 19, and its value is bytes 20 to 23.
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(f.payload.constData()) + 4 + 5 * i;
        const float value = qFromBigEndian<float>(bytes + 1);
        QCOMPARE(v["name"].toString(), QLatin1String(names[i]));
        QCOMPARE(v["unit_code"].toInt(-1), int(bytes[0]));
        QCOMPARE(v["unit_code"].toInt(), profileOf(channel).unitCodes[i]);
        QCOMPARE(v["unit"].toString(), profileOf(channel).units[i]);
        QVERIFY2(v["value"].isDouble(), qPrintable(QString::number(i)));
        QCOMPARE(float(v["value"].toDouble()), value); // the same single, read back from the JSON number
        // The text must be what kr::hartValueText makes of the same float with the locale's
        // decimal point.
        QCOMPARE(v["text"].toString(), kr::hartValueText(value, QLocale().decimalPoint()));
    }
}

void TestCliRead::channelCount_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channels");
    for (Link link : {Link::Serial, Link::Tcp})
        for (int channels : {8, 16, 32})
            QTest::addRow("%s, %d channels", linkName(link), channels) << link << channels;
}

void TestCliRead::channelCount()
{
    QFETCH(Link, link);
    QFETCH(int, channels);
    SimProcess *s = sim(channels);
    QVERIFY(s);
    const int from = s->mark();
    // The channel count needs exactly one request to the gateway, and nothing goes to standard
    // error.
    const CliRun r = run(s, link, {"--json", "channels"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json(), (QJsonObject{{"channels", channels}}));
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(requestsSince(*s, link, from), (QList<QByteArray>{"QQQ#QV#"}));
}

void TestCliRead::system_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("rs485");   // baud index, parity, stop bits as the setting sends them
    QTest::addColumn<int>("mode");
    QTest::addColumn<QJsonObject>("expected");

    // Builds the expected system object from the mode, its name, the address and the RS485 baud,
    // parity and stop bits.
    const auto expected = [](int mode, const char *modeName, const char *address, int baud, const char *parity,
                             int stop) {
        return QJsonObject{{"mode", QJsonObject{{"index", mode}, {"name", modeName}}},
                           {"modbus_address", address},
                           {"rs485", QJsonObject{{"baud", baud}, {"parity", parity}, {"stop_bits", stop}}}};
    };
    for (Link link : {Link::Serial, Link::Tcp}) {
        // As the expected objects show, "421" stands for 19200 baud, even parity and 2 stop bits;
        // "010" for 1200, odd, 1; and "300" for 9600, none, 1.
        QTest::addRow("%s, 017 19200 even 2", linkName(link))
            << link << QByteArray("017") << QByteArray("421") << 2
            << expected(2, "2 RS485 Transparent Transmission", "017", 19200, "even", 2);
        QTest::addRow("%s, 247 1200 odd 1", linkName(link))
            << link << QByteArray("247") << QByteArray("010") << 3
            << expected(3, "3 Ethernet Transparent Transmission", "247", 1200, "odd", 1);
        QTest::addRow("%s, initial values", linkName(link))
            << link << QByteArray("001") << QByteArray("300") << 0
            << expected(0, "0_MODBUS_TCP(RTU)", "001", 9600, "none", 1);
    }
}

void TestCliRead::system()
{
    QFETCH(Link, link);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, rs485);
    QFETCH(int, mode);
    QFETCH(QJsonObject, expected);
    SimProcess *s = sim(8);
    QVERIFY(s);
    QByteArray got;
    // Sets the gateway through the simulator's side connection. `got` holds the simulator's answer
    // for the failure message.
    QVERIFY2(setGateway(*s, {"QQS#ADR:" + address + "#", "QQS#BA:" + rs485 + "#", "QQS#MD:" + QByteArray::number(mode) + "#"},
                        &got),
             got.constData());

    const int from = s->mark();
    const CliRun r = run(s, link, {"--json", "system"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json(), expected);
    // system asks the gateway with one request and nothing else.
    QCOMPARE(requestsSince(*s, link, from), (QList<QByteArray>{"QQQ#QX1#"}));
}

void TestCliRead::types_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channels");
    for (Link link : {Link::Serial, Link::Tcp})
        for (int channels : {8, 16, 32})
            QTest::addRow("%s, %d channels", linkName(link), channels) << link << channels;
}

void TestCliRead::types()
{
    QFETCH(Link, link);
    QFETCH(int, channels);
    SimProcess *s = sim(channels);
    QVERIFY(s);
    // A pattern of types that differs from case to case, over all 32
    // channels (the gateway stores them whatever its count).
    static const QList<QPair<int, QString>> pattern = {{22, "22 Universal Flow Meter"}, {0, "0 Close"},
                                                       {9, "9 Univ Temp.Tx"},           {15, "15 EJA DP Tx"},
                                                       {2, "2 Siemens Temp. Tx"},       {1, "1 Universal HART Inst."}};
    // The shift differs for every channel count and link, so each case expects a different layout.
    // For example, channel 1 on the 8-channel serial gateway gives (1 + 8) % 6 = 3, which is code
    // 15.
    const int shift = channels + (link == Link::Tcp ? 1 : 0);
    const auto typeOf = [&](int channel) { return pattern[(channel + shift) % pattern.size()]; };
    QList<QByteArray> settings;
    // One setting per group of 16 channels (1 to 16, then 17 to 32), with the codes joined by
    // commas. Both groups are set whatever the gateway's count.
    for (int group = 1; group <= 2; ++group) {
        QStringList codes;
        for (int c = 16 * (group - 1) + 1; c <= 16 * group; ++c)
            codes << QStringLiteral("%1").arg(typeOf(c).first, 2, 10, QLatin1Char('0'));
        settings << "QQS#BE" + QByteArray::number(group) + ":" + codes.join(QLatin1Char(',')).toLatin1() + "#";
    }
    QByteArray got;
    QVERIFY2(setGateway(*s, settings, &got), got.constData());

    const int from = s->mark();
    const CliRun r = run(s, link, {"--json", "types"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    // Only the gateway's own channels are expected in the output.
    QJsonArray expected;
    for (int c = 1; c <= channels; ++c)
        expected.append(QJsonObject{{"channel", c}, {"code", typeOf(c).first}, {"name", typeOf(c).second}});
    QCOMPARE(r.json(), (QJsonObject{{"types", expected}}));
    // Channels 17-32 are asked for only when the gateway has them.
    QList<QByteArray> asked{"QQQ#QV#", "QQQ#QX2#"};
    if (channels == 32)
        asked << "QQQ#QX3#";
    QCOMPARE(requestsSince(*s, link, from), asked);
}

void TestCliRead::hartParams_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("hart");    // mttlccc as the setting sends it
    QTest::addColumn<int>("flowSwitch");
    QTest::addColumn<QJsonObject>("expected");

    const auto expected = [](int channel, const char *mode, int type, const char *typeName, int leader,
                             const char *count, int flow) {
        return QJsonObject{{"channel", channel},
                           {"hart_mode", mode},
                           {"instrument_type", QJsonObject{{"code", type}, {"name", typeName}}},
                           {"leader_length", leader},
                           {"comm_count", count},
                           {"flow_unit_switch", flow}};
    };
    for (Link link : {Link::Serial, Link::Tcp}) {
        // As the expected objects show, "0068123" reads as backup mode, type 6, leader length 8
        // and comm count 123.
        QTest::addRow("%s, channel 3 backup", linkName(link))
            << link << 3 << QByteArray("0068123") << 1
            << expected(3, "backup", 6, "6)F56 Metal Tube Rotameter", 8, "123", 1);
        QTest::addRow("%s, channel 32 master", linkName(link))
            << link << 32 << QByteArray("1049999") << 0
            << expected(32, "master", 4, "4)MP3 Target Flow Meter", 9, "999", 0);
        // "1004000" gives master mode and type code 0, the standby entry.
        QTest::addRow("%s, channel 11 standby", linkName(link))
            << link << 11 << QByteArray("1004000") << 1 << expected(11, "master", 0, "0)Standby", 4, "000", 1);
    }
}

void TestCliRead::hartParams()
{
    QFETCH(Link, link);
    QFETCH(int, channel);
    QFETCH(QByteArray, hart);
    QFETCH(int, flowSwitch);
    QFETCH(QJsonObject, expected);
    SimProcess *s = sim(32);
    QVERIFY(s);
    // The channel as two digits, so 3 becomes "03". Both the settings and the expected request use
    // it.
    const QByteArray nn = QByteArray::number(channel).rightJustified(2, '0');
    QByteArray got;
    QVERIFY2(setGateway(*s, {"QQS#HA" + nn + ":" + hart + "#", "QQS#FMW" + nn + ":" + QByteArray::number(flowSwitch) + "#"},
                        &got),
             got.constData());

    const int from = s->mark();
    const CliRun r = run(s, link, {"--json", "hart-params", QString::number(channel)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json(), expected);
    QCOMPARE(requestsSince(*s, link, from), (QList<QByteArray>{"QQQ#QH" + nn + "#"}));
}

void TestCliRead::identify_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("gateway");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("preambles");      // sent in front of the request
    QTest::addColumn<bool>("primary");       // master bit of the address

    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *l = linkName(link);
        // Channels 1 to 4 on the 8-channel gateway, with the defaults: 6 preambles and the primary
        // master.
        for (int channel = 1; channel <= 4; ++channel)
            QTest::addRow("%s, channel %d", l, channel) << link << 8 << channel << QStringList{} << 6 << true;
        // Channels whose header byte is a blank, a line feed or a carriage return.
        for (int channel : {10, 11, 14})
            QTest::addRow("%s, channel %d", l, channel) << link << 32 << channel << QStringList{} << 6 << true;
        // --backup-master clears the master bit in the request's address.
        QTest::addRow("%s, channel 32, backup master", l)
            << link << 32 << 32 << QStringList{"--backup-master"} << 6 << false;
        QTest::addRow("%s, channel 5, 2 preambles", l) << link << 8 << 5 << QStringList{"--preambles", "2"} << 2 << true;
    }
}

void TestCliRead::identify()
{
    QFETCH(Link, link);
    QFETCH(int, gateway);
    QFETCH(int, channel);
    QFETCH(QStringList, options);
    QFETCH(int, preambles);
    QFETCH(bool, primary);
    SimProcess *s = sim(gateway);
    QVERIFY(s);

    const int from = s->mark();
    const CliRun r = run(s, link, options + QStringList{"--json", "identify", QString::number(channel)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QByteArray request;
    const QByteArray reply = loggedReply(s, link, QStringLiteral("channel %1: HART command 0").arg(channel), from, &request);
    QVERIFY2(!reply.isEmpty(), qPrintable(s->logText()));
    // The request is a short-frame command 0: delimiter 02, address 80 for the primary master or
    // 00 for the backup, command 00, byte count 00. It comes after the expected number of
    // preambles.
    QCOMPARE(spacedHex(request), spacedHex(hartRequest(channel, preambles, QByteArray::fromHex(primary ? "02800000" : "02000000"))));
    QJsonObject json = r.json();
    // The status is taken out so that checkIdentity sees only the five identity keys.
    const QJsonObject status = json.take(QStringLiteral("status")).toObject();
    checkIdentity(json, channel, reply);
    // Every field-device status bit of the reply by name; the simulator's instruments are well.
    QCOMPARE(status.size(), 8);
    for (auto it = status.begin(); it != status.end(); ++it)
        QVERIFY2(it.value().isBool() && !it.value().toBool(), qPrintable(it.key()));
    // identify sends that single request and nothing more.
    QCOMPARE(requestsSince(*s, link, from).size(), 1);
}

void TestCliRead::read_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("gateway");
    QTest::addColumn<int>("channel");
    for (Link link : {Link::Serial, Link::Tcp}) {
        for (int channel = 1; channel <= 4; ++channel)
            QTest::addRow("%s, channel %d", linkName(link), channel) << link << 8 << channel;
        QTest::addRow("%s, channel 11", linkName(link)) << link << 16 << 11;
        QTest::addRow("%s, channel 30", linkName(link)) << link << 32 << 30;
    }
}

void TestCliRead::read()
{
    QFETCH(Link, link);
    QFETCH(int, gateway);
    QFETCH(int, channel);
    SimProcess *s = sim(gateway);
    QVERIFY(s);

    const int from = s->mark();
    const CliRun r = run(s, link, {"--json", "read", QString::number(channel)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject json = r.json();
    // read's output holds exactly these four keys.
    QCOMPARE(keysOf(json), sorted({"channel", "identity", "variables", "status"}));
    QCOMPARE(json["channel"].toInt(-1), channel);
    // Every field-device status bit by name; the simulator's instruments are well.
    const QJsonObject status = json["status"].toObject();
    QCOMPARE(status.size(), 8);
    for (auto it = status.begin(); it != status.end(); ++it)
        QVERIFY2(it.value().isBool() && !it.value().toBool(), qPrintable(it.key()));

    const QByteArray identity = loggedReply(s, link, QStringLiteral("channel %1: HART command 0").arg(channel), from);
    QByteArray request;
    const QByteArray values = loggedReply(s, link, QStringLiteral("channel %1: HART command 3").arg(channel), from, &request);
    QVERIFY2(!identity.isEmpty() && !values.isEmpty(), qPrintable(s->logText()));
    checkIdentity(json["identity"].toObject(), channel, identity);
    // Stops here, because the long address below is built from the identity reply that just failed
    // its checks.
    if (QTest::currentTestFailed())
        return;
    // Command 3 goes to the long address that command 0 returned.
    const LoggedFrame id = parseLoggedFrame(identity);
    // The long address is the manufacturer byte masked to 6 bits with 0x80 set, then the device
    // type, then the three device ID bytes. Channel 4's manufacturer 0x37 gives 0xB7.
    const QByteArray address = QByteArray(1, char(0x80 | (std::uint8_t(id.payload[1]) & 0x3F))) + id.payload.mid(2, 1)
                               + id.payload.mid(9, 3);
    // Command 3 uses long-frame delimiter 82, then the address, command 03 and byte count 00,
    // after 6 preambles.
    QCOMPARE(spacedHex(request), spacedHex(hartRequest(channel, 6, QByteArray(1, char(0x82)) + address + QByteArray::fromHex("0300"))));
    checkVariables(json["variables"].toArray(), channel, values);
    // Exactly two requests: command 0, then command 3.
    QCOMPARE(requestsSince(*s, link, from).size(), 2);
}

void TestCliRead::scan_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channels");
    for (Link link : {Link::Serial, Link::Tcp})
        for (int channels : {8, 16, 32})
            QTest::addRow("%s, %d channels", linkName(link), channels) << link << channels;
}

void TestCliRead::scan()
{
    QFETCH(Link, link);
    QFETCH(int, channels);
    SimProcess *s = sim(channels);
    QVERIFY(s);

    const int from = s->mark();
    const CliRun r = run(s, link, {"--json", "scan"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject json = r.json();
    QCOMPARE(keysOf(json), sorted({"answered", "channels", "rows"}));
    QCOMPARE(json["channels"].toInt(-1), channels);
    QCOMPARE(json["answered"].toInt(-1), channels);
    const QJsonArray rows = json["rows"].toArray();
    QCOMPARE(rows.size(), channels);

    // The count, then commands 0, 13 (the tag) and 3 on every channel in
    // turn, and nothing for a channel the gateway does not have.
    const QList<QByteArray> requests = requestsSince(*s, link, from);
    // One count request plus three per channel; 32 channels give 97 requests.
    QCOMPARE(requests.size(), 1 + 3 * channels);
    QCOMPARE(requests[0], QByteArray("QQQ#QV#"));
    for (int c = 1; c <= channels; ++c) {
        const QJsonObject row = rows[c - 1].toObject();
        QCOMPARE(keysOf(row), sorted({"channel", "identity", "variables", "result", "tag", "loop_current_ma", "status"}));
        QCOMPARE(row["channel"].toInt(-1), c);
        QCOMPARE(row["result"].toString(), QStringLiteral("answered"));
        // Channel c's three requests sit at 3c - 2 to 3c. For channel 2 that is 4, 5 and 6, and
        // each starts with the channel's pass-through prefix.
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(requests[3 * c - 3 + k].left(4), passThrough(c));
        const QByteArray identity = loggedReply(s, link, QStringLiteral("channel %1: HART command 0").arg(c), from);
        const QByteArray tag = loggedReply(s, link, QStringLiteral("channel %1: HART command 13").arg(c), from);
        const QByteArray values = loggedReply(s, link, QStringLiteral("channel %1: HART command 3").arg(c), from);
        QVERIFY2(!tag.isEmpty(), qPrintable(s->logText()));
        checkIdentity(row["identity"].toObject(), c, identity);
        // Stops at the first failing channel rather than piling up failures for the ones after it.
        if (QTest::currentTestFailed())
            return;
        checkVariables(row["variables"].toArray(), c, values);
        if (QTest::currentTestFailed())
            return;
        // The tag as documented; the loop current and the device status as
        // command 3's reply carried them.
        QCOMPARE(row["tag"].toString(), documentedTag(c));
        const LoggedFrame f = parseLoggedFrame(values);
        // The loop current is the float in the first 4 bytes of command 3's data.
        const float current = qFromBigEndian<float>(reinterpret_cast<const std::uint8_t *>(f.payload.constData()));
        QCOMPARE(float(row["loop_current_ma"].toDouble()), current);
        // The current must lie within 3.8 to 20.5 mA.
        QVERIFY(current >= 3.8f && current <= 20.5f);
        QCOMPARE(row["status"].toObject(), statusBits(f.deviceStatus));
    }
}

void TestCliRead::scanProgressOnTerminal()
{
    // With standard error on a terminal, a scan shows channel k of n and the
    // time so far on one line, rewritten in place and blanked at the end;
    // standard output holds the JSON alone.
    SimProcess *s = sim(8);
    QVERIFY(s);
    int master = -1, slave = -1;
    char name[256] = {};
    // A pseudo-terminal pair. The program gets the slave's path as its standard error, and the
    // test reads what it showed from the master.
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    const CliRun r = runCli(linkArgs(*s, Link::Tcp) + QStringList{"--json", "scan"}, 20000, QString::fromLocal8Bit(name));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray shown;
    char buf[4096];
    // The master is non-blocking, so reading stops once nothing is left to read instead of
    // waiting.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        shown.append(buf, qsizetype(n));
    ::close(slave);
    ::close(master);

    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json()["rows"].toArray().size(), 8);
    // Each progress update starts with a carriage return, so splitting on it gives the 8 progress
    // lines and the blanking line.
    const QStringList lines = QString::fromUtf8(shown).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 8 + 1);
    // The channel number is a single digit, the seconds have one decimal, and the line ends with a
    // space.
    const QRegularExpression progress(QStringLiteral("^channel (\\d) of 8, \\d+\\.\\d s $"));
    for (int k = 1; k <= 8; ++k) {
        const QRegularExpressionMatch m = progress.match(lines[k - 1]);
        QVERIFY2(m.hasMatch() && m.captured(1).toInt() == k, qPrintable(lines[k - 1]));
    }
    QCOMPARE(lines[8].trimmed(), QString()); // the line blanked out
    // The blank line must be at least as long as the last progress line, so that it covers it
    // completely.
    QVERIFY(lines[8].size() >= lines[7].size());
}

void TestCliRead::hartFrame_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("typed");   // the frame's arguments as typed
    QTest::addColumn<QString>("note");        // the simulator's note for it
    QTest::addColumn<int>("responseCode");

    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *l = linkName(link);
        QTest::addRow("%s, command 0, short frame", l)
            << link << 2 << QStringList{"02", "80", "00", "00"} << "channel 2: HART command 0" << 0;
        // One argument with spaces gives the same bytes as separate arguments. Address 00 is the
        // backup master's.
        QTest::addRow("%s, typed as one argument, backup master's address", l)
            << link << 5 << QStringList{"02 00 00 00"} << "channel 5: HART command 0" << 0;
        // Channel 4's instrument: manufacturer 0x37, type 0x0C, device ID 127844.
        QTest::addRow("%s, command 3, long frame", l)
            << link << 4 << QStringList{"82", "b7", "0c", "12", "78", "44", "03", "00"} << "channel 4: HART command 3"
            << 0;
        // Commands 200 (C8) and 201 (C9) are ones the simulator does not implement. Both expect
        // response code 64, and the second also carries two data bytes.
        QTest::addRow("%s, command not implemented", l)
            << link << 1 << QStringList{"02", "80", "C8", "00"} << "channel 1: HART command 200 not implemented" << 64;
        QTest::addRow("%s, data bytes, channel 14", l)
            << link << 14 << QStringList{"02", "80", "C9", "02", "AB", "CD"} << "channel 14: HART command 201 not implemented"
            << 64;
    }
}

void TestCliRead::hartFrame()
{
    QFETCH(Link, link);
    QFETCH(int, channel);
    QFETCH(QStringList, typed);
    QFETCH(QString, note);
    QFETCH(int, responseCode);
    SimProcess *s = sim(32);
    QVERIFY(s);

    const int from = s->mark();
    // The typed frame is appended unchanged after the channel.
    const CliRun r = run(s, link, QStringList{"--json", "hart", QString::number(channel)} + typed);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QByteArray request;
    const QByteArray reply = loggedReply(s, link, note, from, &request);
    QVERIFY2(!reply.isEmpty(), qPrintable(s->logText()));
    // QByteArray::fromHex skips the spaces, so both ways of typing the frame give the same bytes.
    const QByteArray frame = QByteArray::fromHex(typed.join(QLatin1Char(' ')).toLatin1());
    // The program adds its default of 6 preambles in front of the typed frame.
    QCOMPARE(spacedHex(request), spacedHex(hartRequest(channel, 6, frame)));

    const LoggedFrame f = parseLoggedFrame(reply);
    QVERIFY(f.ok);
    QCOMPARE(int(f.responseCode), responseCode);
    const QJsonObject json = r.json();
    QCOMPARE(json["request"].toString(), spacedHex(request));
    // Every field of the decoded reply must match the logged frame. No status bits are set and
    // there are no communication errors.
    const QJsonObject expected{{"delimiter", f.delimiter},
                               {"address", spacedHex(f.address)},
                               {"command", f.command},
                               {"byte_count", f.byteCount},
                               {"response_code", f.responseCode},
                               {"device_status", f.deviceStatus},
                               {"device_status_bits", QJsonArray{}},
                               {"communication_errors", QJsonArray{}},
                               {"data", spacedHex(f.payload)},
                               {"checksum_ok", true}};
    QCOMPARE(json["reply"].toObject(), expected);
    // The reply answers the typed frame: its address and command.
    QCOMPARE(int(f.delimiter), (frame[0] & 0x80) ? 0x86 : 0x06);
    QCOMPARE(f.address, frame.mid(1, f.address.size()));
}

void TestCliRead::textOutput_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("command");
    for (Link link : {Link::Serial, Link::Tcp})
        for (const char *command : {"channels", "system", "hart-params", "identify", "read", "scan", "hart"})
            QTest::addRow("%s, %s", linkName(link), command) << link << QString::fromLatin1(command);
}

void TestCliRead::textOutput()
{
    QFETCH(Link, link);
    QFETCH(QString, command);
    SimProcess *s = sim(8);
    QVERIFY(s);
    QByteArray got;
    // As the expected text shows, "520" stands for 38400 baud, even parity and 1 stop bit. The
    // HA02 and FMW02 settings are what hart-params shows for channel 2.
    QVERIFY2(setGateway(*s, {"QQS#ADR:042#", "QQS#BA:520#", "QQS#MD:1#", "QQS#HA02:0037010#", "QQS#FMW02:1#"}, &got),
             got.constData());

    QStringList args{command};
    // hart-params, identify and read all take channel 2; hart sends a command 0 frame to channel
    // 6.
    if (command == QLatin1String("hart-params") || command == QLatin1String("identify") || command == QLatin1String("read"))
        args << QStringLiteral("2");
    if (command == QLatin1String("hart"))
        args << QStringLiteral("6") << QStringLiteral("02 80 00 00");
    const int from = s->mark();
    const CliRun r = run(s, link, args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.err, QByteArray()); // no progress line: standard error is not a terminal
    const QString out = r.outText();

    // The identity line built from channel `channel`'s logged command 0 reply, in the same form
    // that identify and read print.
    const auto identityLine = [&](int channel) {
        const LoggedFrame f = parseLoggedFrame(loggedReply(s, link, QStringLiteral("channel %1: HART command 0").arg(channel), from));
        return QStringLiteral("channel %1: manufacturer ID %2, device type %3, preambles %4, device ID %5\n")
            .arg(channel)
            .arg(std::uint8_t(f.payload[1]))
            .arg(std::uint8_t(f.payload[2]))
            .arg(std::uint8_t(f.payload[3]))
            .arg(spacedHex(f.payload.mid(9, 3)).remove(QLatin1Char(' ')));
    };
    if (command == QLatin1String("channels")) {
        QCOMPARE(out, QStringLiteral("8 channels\n"));
    } else if (command == QLatin1String("system")) {
        QCOMPARE(out, QStringLiteral("mode:            1_USB Transparent Transmission (1)\n"
                                     "modbus address:  042\n"
                                     "rs485:           38400 baud, parity even, 1 stop bit\n"));
    } else if (command == QLatin1String("hart-params")) {
        QCOMPARE(out, QStringLiteral("channel:          2\n"
                                     "hart mode:        Backup Master Device\n"
                                     "instrument type:  3)KROHNE IFC300 Flow Meter\n"
                                     "leader length:    7\n"
                                     "comm count:       010\n"
                                     "flow-unit switch: 1 Open\n"));
    } else if (command == QLatin1String("identify")) {
        QCOMPARE(out, identityLine(2) + QStringLiteral("  status: ok\n"));
    } else if (command == QLatin1String("read")) {
        // The identity, then one line per variable: name, value as the window
        // shows it, unit and its code; then the reply's device status.
        const QStringList lines = out.split(QLatin1Char('\n'));
        // Splitting on the final newline leaves an empty seventh part, so there are 5 content
        // lines, the status line and that empty part.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0] + QLatin1Char('\n'), identityLine(2));
        const QStringList names{"PV", "SV", "TV", "QV"};
        for (int i = 0; i < 4; ++i) {
            // Two spaces, the variable's name, two spaces, a value with no spaces, then padding,
            // the escaped unit and its code in parentheses.
            const QRegularExpression line(QStringLiteral("^  %1  \\S+ +%2 \\(%3\\)$")
                                              .arg(names[i], QRegularExpression::escape(profileOf(2).units[i]))
                                              .arg(profileOf(2).unitCodes[i]));
            QVERIFY2(line.match(lines[i + 1]).hasMatch(), qPrintable(out));
        }
        QCOMPARE(lines[5], QStringLiteral("  status: ok"));
        QCOMPARE(lines[6], QString());
    } else if (command == QLatin1String("scan")) {
        // A header, then one row per channel: channel, manufacturer, type,
        // device ID, tag, loop current, the four values with their units
        // and the device status; then how many channels answered.
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[9], QStringLiteral("8 of 8 channels answered"));
        QVERIFY2(lines[0].startsWith(QLatin1String("CH  MFR  TYPE  DEVICE ID  TAG       LOOP mA  PV")), qPrintable(out));
        QVERIFY2(lines[0].endsWith(QLatin1String("QV                    STATUS")), qPrintable(out));
        for (int c = 1; c <= 8; ++c) {
            const QStringList cells = lines[c].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Each row splits into 15 cells: 6 leading cells (channel, manufacturer, type, device
            // ID, tag, loop current), 8 value and unit cells, and the status. Unit i is therefore
            // cell 7 + 2i.
            QCOMPARE(cells.size(), 6 + 8 + 1);
            QCOMPARE(cells[0], QString::number(c));
            QCOMPARE(cells[1], QString::number(profileOf(c).manufacturerId));
            QCOMPARE(cells[2], QString::number(profileOf(c).deviceType));
            QCOMPARE(cells[4], documentedTag(c));
            // The loop current is shown with exactly three decimals.
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}$")).match(cells[5]).hasMatch(), qPrintable(lines[c]));
            for (int i = 0; i < 4; ++i)
                QCOMPARE(cells[7 + 2 * i], profileOf(c).units[i]);
            QCOMPARE(cells[14], QStringLiteral("ok"));
        }
    } else if (command == QLatin1String("hart")) {
        const QByteArray reply = loggedReply(s, link, QStringLiteral("channel 6: HART command 0"), from);
        const LoggedFrame f = parseLoggedFrame(reply);
        QVERIFY(f.ok);
        // The frame is printed field by field. The checksum is the reply's last byte and is
        // reported as holding.
        QCOMPARE(out, QStringLiteral("request:        %1\n"
                                     "delimiter:      06 (short frame)\n"
                                     "address:        80\n"
                                     "command:        0\n"
                                     "byte count:     14\n"
                                     "response code:  0\n"
                                     "device status:  00\n"
                                     "data:           %2\n"
                                     "checksum:       %3 (holds)\n")
                          .arg(spacedHex(hartRequest(6, 6, QByteArray::fromHex("02800000"))), spacedHex(f.payload),
                               spacedHex(reply.right(1))));
    }
}

void TestCliRead::traceOfAnExchange_data()
{
    QTest::addColumn<Link>("link");
    for (Link link : {Link::Serial, Link::Tcp})
        QTest::addRow("%s", linkName(link)) << link;
}

// --trace: the request and its reply, one line each, in the window's format.
void TestCliRead::traceOfAnExchange()
{
    QFETCH(Link, link);
    // The temporary directory and the trace inside it are removed when the test ends.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.txt"));
    const CliRun r = run(sim(8), link, {QStringLiteral("--trace"), file, QStringLiteral("channels")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString name = QString::fromLatin1(linkName(link));
    // Each trace line starts with a local timestamp in milliseconds.
    const QString stamp = QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    // One tx line and one rx line. Each shows the bytes in hex, then the same bytes as text
    // between bars.
    QStringList expected{stamp + name + QStringLiteral(" tx 51 51 51 23 51 56 23 \\|QQQ#QV#\\|$"),
                         stamp + name + QStringLiteral(" rx 51 51 51 23 43 48 4E 3A 30 38 23 \\|QQQ#CHN:08#\\|$")};
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(QRegularExpression(expected[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));
}

QTEST_GUILESS_MAIN(TestCliRead)
#include "test_cli_read.moc"
