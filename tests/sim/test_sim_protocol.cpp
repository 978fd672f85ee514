// The simulator's request handling, driven without processes: settings and
// the queries that report them, the reply grammar the tool reads, HART
// framing and addressing, and malformed input.
#include "gateway.h"
#include "gatewaytext.h"
#include "hartframe.h"
#include "simtesthelpers.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <set>

using namespace simtest;
using kr::sim::Gateway;

namespace {

// The fields behind the first occurrence of a tag, as the tool reads them.
QByteArray fieldsAfter(const QByteArray &reply, const QByteArray &tag, int count)
{
    // Finds only the first occurrence of the tag and returns exactly `count` characters after it.
    // If the tag is missing, or fewer than `count` characters follow it, the result is empty, so a
    // comparison fails instead of reading past the end. For example, "QQQ#MD:2,C1:001#" with tag
    // "MD:" and count 1 gives "2".
    const qsizetype at = reply.indexOf(tag);
    if (at < 0 || at + tag.size() + count > reply.size())
        return {};
    return reply.mid(at + tag.size(), count);
}

// Sixteen fields of "22": fifteen "22," and a last "22". That makes 47 field characters between
// "QQS#BE1:" and the closing '#', 56 bytes in all.
const QByteArray be1All22 = "QQS#BE1:" + QByteArray("22,").repeated(15) + "22#";

} // namespace

// Drives a Gateway directly, request by request, with no process and no port. Each data function
// builds its rows, and its slot checks replies against them.
class TestSimProtocol : public QObject {
    Q_OBJECT
private slots:
    void settingChangesWhatTheQueryReports_data();
    void settingChangesWhatTheQueryReports();
    void refusedSettingLeavesStateAlone_data();
    void refusedSettingLeavesStateAlone();
    void resetRestoresInitialParametersButNotIdentification();
    void channelCountInCharacters9And10_data();
    void channelCountInCharacters9And10();
    void queryRepliesFollowTheToolsGrammar();

    void command0ReplyFraming_data();
    void command0ReplyFraming();
    void identitiesDifferPerChannel();
    void command3ReplyFramingAndValues_data();
    void command3ReplyFramingAndValues();
    void valuesMoveSlowly();
    void onlyTheAddressedInstrumentAnswers_data();
    void onlyTheAddressedInstrumentAnswers();

    void cutsRequestsOutOfAStream_data();
    void cutsRequestsOutOfAStream();
    void channelBytesThatAreBlanks_data();
    void channelBytesThatAreBlanks();
    void malformedInputNeverCrashes();
};

// Each row is a setting, the acknowledgement it must get, and a query whose fields behind `tag`
// must read `expected` afterwards.
void TestSimProtocol::settingChangesWhatTheQueryReports_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QByteArray>("ack");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("expected");   // the fields behind the tag afterwards

    QTest::newRow("modbus address") << QByteArray("QQS#ADR:017#") << QByteArray("QQS#OK ADR:017#")
                                    << QByteArray("QQQ#QX1#") << QByteArray("C1:") << QByteArray("017");
    QTest::newRow("rs485 parameters") << QByteArray("QQS#BA:421#") << QByteArray("QQS#OK BA:421#")
                                      << QByteArray("QQQ#QX1#") << QByteArray("BA:") << QByteArray("421");
    QTest::newRow("communication mode") << QByteArray("QQS#MD:2#") << QByteArray("QQS#OK MD:2#")
                                        << QByteArray("QQQ#QX1#") << QByteArray("MD:") << QByteArray("2");
    // The acknowledgement takes mid(4, 51) of the setting: skip "QQS#" and keep "BE1:" plus its 47
    // field characters. Then "QQS#OK " goes in front and '#' at the end.
    QTest::newRow("channel types 1-16") << be1All22 << "QQS#OK " + be1All22.mid(4, 51) + "#" << QByteArray("QQQ#QX2#")
                                        << QByteArray("BE1:") << QByteArray("22,").repeated(15) + "22";
    const QByteArray be2 = "QQS#BE2:00,01,02,03,04,05,06,07,08,09,10,11,12,13,14,22#";
    // mid(8, 47) keeps only the field characters after "QQS#BE2:", which is what QX3 reports
    // behind "BE2:".
    QTest::newRow("channel types 17-32") << be2 << "QQS#OK " + be2.mid(4, 51) + "#" << QByteArray("QQQ#QX3#")
                                         << QByteArray("BE2:") << be2.mid(8, 47);
    QTest::newRow("hart parameters ch3") << QByteArray("QQS#HA03:1028060#") << QByteArray("QQS#OK HA03:1028060#")
                                         << QByteArray("QQQ#QH03#") << QByteArray("HART:") << QByteArray("1028060");
    QTest::newRow("hart parameters ch32") << QByteArray("QQS#HA32:0069999#") << QByteArray("QQS#OK HA32:0069999#")
                                          << QByteArray("QQQ#QH32#") << QByteArray("HART:") << QByteArray("0069999");
    QTest::newRow("flow unit switch") << QByteArray("QQS#FMW05:1#") << QByteArray("QQS#OK FMW05:1#")
                                      << QByteArray("QQQ#QH05#") << QByteArray("FMW:") << QByteArray("1");
    // The factory command is sent with the KRTECH prefix but acknowledged with "KRT#OK ", not
    // "QQS#OK ".
    QTest::newRow("factory identification") << QByteArray("KRTECH#PCBSN:12345678,102#")
                                            << QByteArray("KRT#OK PCBSN:12345678,102#") << QByteArray("QQQ#QX1#")
                                            << QByteArray("PCBSN:") << QByteArray("12345678,102");
}

void TestSimProtocol::settingChangesWhatTheQueryReports()
{
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, ack);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, expected);
    // The gateway has 32 channels, so the rows for channel 32 and for types 17-32 have a channel
    // to act on.
    Gateway g(32);
    // The value is checked before the setting. A row whose expected fields already held at start
    // would pass without the setting doing anything.
    QVERIFY2(fieldsAfter(reply(g, query), tag, int(expected.size())) != expected, "the row must change something");
    QCOMPARE(reply(g, setting), ack);
    QCOMPARE(fieldsAfter(reply(g, query), tag, int(expected.size())), expected);
    // The acknowledgement reads well once its four framing characters are gone.
    QVERIFY(ack.mid(4).startsWith("OK "));
}

// Each row is a refused request, the single error reply it must get, and a query whose reply must
// not change. The query reads the part of the state that the request would have set.
void TestSimProtocol::refusedSettingLeavesStateAlone_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QByteArray>("query");

    const QByteArray x1 = "QQQ#QX1#";
    // Addresses 000 and 248 sit just outside the accepted range; 017, 099 and 005 are accepted
    // elsewhere in this file.
    QTest::newRow("address 0") << QByteArray("QQS#ADR:000#") << QByteArray("QQE#ERR BAD VALUE ADR#") << x1;
    QTest::newRow("address 248") << QByteArray("QQS#ADR:248#") << QByteArray("QQE#ERR BAD VALUE ADR#") << x1;
    // ':' is the character after '9'. A field read character by character as digits can therefore
    // name a value beyond three decimal digits, and it must still be refused as a value, not as a
    // format.
    QTest::newRow("address 1000 (:00)") << QByteArray("QQS#ADR::00#") << QByteArray("QQE#ERR BAD VALUE ADR#") << x1;
    QTest::newRow("address -1300 (#0/ ... )") << QByteArray("QQS#ADR:#0/#") << QByteArray("QQE#ERR BAD VALUE ADR#") << x1;
    QTest::newRow("baud 6") << QByteArray("QQS#BA:600#") << QByteArray("QQE#ERR BAD VALUE BA#") << x1;
    QTest::newRow("parity 3") << QByteArray("QQS#BA:030#") << QByteArray("QQE#ERR BAD VALUE BA#") << x1;
    QTest::newRow("stop bits 2") << QByteArray("QQS#BA:002#") << QByteArray("QQE#ERR BAD VALUE BA#") << x1;
    QTest::newRow("no selection /") << QByteArray("QQS#BA:/00#") << QByteArray("QQE#ERR BAD VALUE BA#") << x1;
    QTest::newRow("mode 4") << QByteArray("QQS#MD:4#") << QByteArray("QQE#ERR BAD VALUE MD#") << x1;
    QByteArray unselected = "QQS#BE1:" + QByteArray("01,").repeated(15) + "0/#";
    QTest::newRow("type 0/ (no selection)") << unselected << QByteArray("QQE#ERR BAD VALUE BE1#") << QByteArray("QQQ#QX2#");
    QTest::newRow("type 23") << QByteArray("QQS#BE1:23," + QByteArray("01,").repeated(14) + "01#")
                             << QByteArray("QQE#ERR BAD VALUE BE1#") << QByteArray("QQQ#QX2#");
    // A wrong separator is a format error, not a value error: the reply names no field.
    QTest::newRow("bad separator") << QByteArray("QQS#BE2:" + QByteArray("01;").repeated(15) + "01#")
                                   << QByteArray("QQE#ERR BAD FORMAT#") << QByteArray("QQQ#QX3#");
    // There is no channel 00 and, on this 8-channel gateway, no channel 09. Both get NO CHANNEL,
    // and the nearest real channel must stay as it was.
    QTest::newRow("hart channel 00") << QByteArray("QQS#HA00:1028060#") << QByteArray("QQE#ERR NO CHANNEL#")
                                     << QByteArray("QQQ#QH01#");
    QTest::newRow("hart channel 09 of 8") << QByteArray("QQS#HA09:1028060#") << QByteArray("QQE#ERR NO CHANNEL#")
                                          << QByteArray("QQQ#QH08#");
    QTest::newRow("hart mode 2") << QByteArray("QQS#HA01:2028060#") << QByteArray("QQE#ERR BAD VALUE HA#")
                                 << QByteArray("QQQ#QH01#");
    QTest::newRow("hart type 07") << QByteArray("QQS#HA01:1078060#") << QByteArray("QQE#ERR BAD VALUE HA#")
                                  << QByteArray("QQQ#QH01#");
    QTest::newRow("leader length 3") << QByteArray("QQS#HA01:1023060#") << QByteArray("QQE#ERR BAD VALUE HA#")
                                     << QByteArray("QQQ#QH01#");
    QTest::newRow("comm count 1000") << QByteArray("QQS#HA01:1028:00#") << QByteArray("QQE#ERR BAD VALUE HA#")
                                     << QByteArray("QQQ#QH01#");
    QTest::newRow("flow switch 2") << QByteArray("QQS#FMW01:2#") << QByteArray("QQE#ERR BAD VALUE FMW#")
                                   << QByteArray("QQQ#QH01#");
    QTest::newRow("negative serial") << QByteArray("KRTECH#PCBSN:-00000007,001#") << QByteArray("QQE#ERR BAD VALUE PCBSN#")
                                     << x1;
    QTest::newRow("no comma") << QByteArray("KRTECH#PCBSN:00000007#") << QByteArray("QQE#ERR BAD FORMAT#") << x1;
    // No closing '#': the request must still produce exactly one reply, the format error, and no
    // partial setting.
    QTest::newRow("incomplete") << QByteArray("QQS#ADR:05") << QByteArray("QQE#ERR BAD FORMAT#") << x1;
    QTest::newRow("unknown") << QByteArray("QQS#FOO#") << QByteArray("QQE#ERR UNKNOWN COMMAND#") << x1;
}

void TestSimProtocol::refusedSettingLeavesStateAlone()
{
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, error);
    QFETCH(QByteArray, query);
    // Eight channels, which makes the "09 of 8" row out of range.
    Gateway g(8);
    // Captured before the refused request, so any change it made would show in the second query.
    const QByteArray before = reply(g, query);
    // replies() is compared as a whole list, so an extra reply or a missing one fails as well as a
    // wrong one.
    QCOMPARE(replies(g, setting), QList<QByteArray>{error});
    QCOMPARE(reply(g, query), before);
}

void TestSimProtocol::resetRestoresInitialParametersButNotIdentification()
{
    // Sixteen channels. The reset must also leave the channel count alone, as the QV check at the
    // end shows.
    Gateway g(16);
    // The initial channel types and channel 4's HART parameters, kept to compare after the reset.
    const QByteArray x2 = reply(g, "QQQ#QX2#"), h4 = reply(g, "QQQ#QH04#");
    for (const QByteArray &s : {QByteArray("QQS#ADR:099#"), QByteArray("QQS#BA:521#"), QByteArray("QQS#MD:3#"), be1All22,
                                QByteArray("QQS#HA04:0067123#"), QByteArray("QQS#FMW04:1#"),
                                QByteArray("KRTECH#PCBSN:87654321,104#")})
        QVERIFY2(reply(g, s).contains("#OK "), s.constData());
    // Every setting above was acknowledged, so the state differs from its start in each field
    // before this reset.
    QCOMPARE(reply(g, "QQS#RESET#"), QByteArray("QQS#OK RESET#"));
    // The communication parameters are back at their initial values, but PCBSN still holds the
    // serial sent with KRTECH: identification survives the reset.
    QCOMPARE(reply(g, "QQQ#QX1#"), QByteArray("QQQ#MD:0,C1:001,BA:300,PCBSN:87654321,104#"));
    QCOMPARE(reply(g, "QQQ#QX2#"), x2);
    QCOMPARE(reply(g, "QQQ#QH04#"), h4);
    QCOMPARE(reply(g, "QQQ#QV#"), QByteArray("QQQ#CHN:16#"));
}

// Rows are the three channel counts the tests use.
void TestSimProtocol::channelCountInCharacters9And10_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("8") << 8;
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
}

void TestSimProtocol::channelCountInCharacters9And10()
{
    QFETCH(int, channels);
    Gateway g(channels);
    const QByteArray r = reply(g, "QQQ#QV#");
    QVERIFY(r.size() >= 10);
    // "QQQ#CHN:" is 8 characters, so mid(8, 2) is the zero-padded count. For example, 8 channels
    // gives "08".
    QCOMPARE(r.mid(8, 2), QByteArray::number(channels).rightJustified(2, '0'));
    // Channel types: existing channels start as universal HART instruments.
    const QByteArray types = fieldsAfter(reply(g, "QQQ#QX2#"), "BE1:", 47) + ","
                             + fieldsAfter(reply(g, "QQQ#QX3#"), "BE2:", 47);
    for (int k = 0; k < 32; ++k)
        QCOMPARE(types.mid(3 * k, 2), QByteArray(k < channels ? "01" : "00"));
    // HART parameters exist exactly for the gateway's channels.
    auto query = [](int c) { return "QQQ#QH" + QByteArray::number(c).rightJustified(2, '0') + "#"; };
    QVERIFY(reply(g, query(channels)).contains("HART:"));
    // A 32-channel gateway has no next channel to probe.
    if (channels < 32)
        QCOMPARE(reply(g, query(channels + 1)), QByteArray("QQE#ERR NO CHANNEL#"));
}

void TestSimProtocol::queryRepliesFollowTheToolsGrammar()
{
    // The grammar checks use a 32-channel gateway so that both BE1 and BE2 cover existing
    // channels.
    Gateway g(32);
    auto isDigits = [](const QByteArray &s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const QByteArray x1 = reply(g, "QQQ#QX1#");
    QVERIFY(isDigits(fieldsAfter(x1, "MD:", 1)));
    QVERIFY(isDigits(fieldsAfter(x1, "C1:", 3)));
    QVERIFY(isDigits(fieldsAfter(x1, "BA:", 3)));
    for (const char *q : {"QQQ#QX2#", "QQQ#QX3#"}) {
        const QByteArray r = reply(g, q);
        // q[6] is the digit after "QQQ#QX", so QX2 is read behind "BE1:" and QX3 behind "BE2:".
        const QByteArray f = fieldsAfter(r, q[6] == '2' ? "BE1:" : "BE2:", 47);
        QCOMPARE(f.size(), 47);
        for (int k = 0; k < 16; ++k)
            QVERIFY2(isDigits(f.mid(3 * k, 2)), r.constData());
    }
    const QByteArray h = reply(g, "QQQ#QH07#");
    QVERIFY(h.contains("QQ"));
    QVERIFY(isDigits(fieldsAfter(h, "FMW:", 1)));
    const QByteArray hart = fieldsAfter(h, "HART:", 7);
    QVERIFY(isDigits(hart));
    // The fourth HART digit is the one the refused "leader length 3" row sets, and initially it
    // must lie between 4 and 9.
    QVERIFY(hart[3] >= '4' && hart[3] <= '9');
}

void TestSimProtocol::command0ReplyFraming_data()
{
    // `channel` is 1-based; `withHeader` false sends the frame without its four-byte pass-through
    // header.
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<bool>("withHeader");
    QTest::newRow("ch1 primary") << 1 << true << true;
    QTest::newRow("ch1 secondary") << 1 << false << true;
    QTest::newRow("ch3 (ID above 0x3F)") << 3 << true << true;
    QTest::newRow("ch32") << 32 << true << true;
    QTest::newRow("typed, no header: ch1") << 1 << true << false;
}

void TestSimProtocol::command0ReplyFraming()
{
    QFETCH(int, channel);
    QFETCH(bool, primary);
    QFETCH(bool, withHeader);
    Gateway g(32);
    QByteArray request = command0Request(channel - 1, primary);
    if (!withHeader)
        request = request.mid(4);
    const QByteArray r = reply(g, request);
    const kr::sim::HartInstrument &inst = g.instrument(channel);

    // Preambles, then the short reply frame.
    const int n = inst.preambleCount;
    QCOMPARE(r.left(n), QByteArray(n, char(0xFF)));
    // n preambles, then the delimiter, one address byte, command, byte count, 14 data bytes and
    // the checksum: n + 19 bytes.
    QCOMPARE(r.size(), n + 1 + 1 + 1 + 1 + 14 + 1);
    QCOMPARE(quint8(r[n]), quint8(0x06));
    QCOMPARE(quint8(r[n + 1]), quint8(primary ? 0x80 : 0x00));
    QCOMPARE(quint8(r[n + 2]), quint8(0));    // command
    QCOMPARE(quint8(r[n + 3]), quint8(14));   // byte count
    QCOMPARE(quint8(r[n + 4]), quint8(0));    // response code
    // The checksum is the XOR of every byte from the delimiter up to, but not including, itself.
    QCOMPARE(quint8(r.back()), xorOf(r, n, r.size() - 1));

    // The offsets the tool reads, from the last preamble p.
    const qsizetype p = frameStart(r, 0x06);
    // frameStart returns the last preamble, n - 1, so p + 1 is the delimiter and each offset below
    // counts from there. p + 7 is n + 6, the first byte after response code and status.
    QCOMPARE(p, qsizetype(n - 1));
    QCOMPARE(quint8(r[p + 7]), quint8(0xFE));
    QCOMPARE(quint8(r[p + 8]), inst.manufacturerId);
    QCOMPARE(quint8(r[p + 9]), inst.deviceType);
    QCOMPARE(quint8(r[p + 10]), inst.preambleCount);
    // The device ID is three bytes, high byte first. For example, 0x12 0x34 0x56 gives 0x123456.
    const quint32 id = (quint32(quint8(r[p + 16])) << 16) | (quint32(quint8(r[p + 17])) << 8) | quint8(r[p + 18]);
    QCOMPARE(id, inst.deviceId);
}

void TestSimProtocol::identitiesDifferPerChannel()
{
    // All 32 instruments are checked, so every identity the gateway can give is covered.
    Gateway g(32);
    std::set<quint32> ids;
    std::set<int> preambles, manufacturers;
    bool highId = false;
    for (int c = 1; c <= 32; ++c) {
        const kr::sim::HartInstrument &i = g.instrument(c);
        ids.insert(i.deviceId);
        preambles.insert(i.preambleCount);
        manufacturers.insert(i.manufacturerId);
        highId = highId || i.manufacturerId > 0x3F;
        // The device ID must fit the three bytes that command 0 carries it in.
        QVERIFY(i.deviceId <= 0xFFFFFF);
        QVERIFY(i.preambleCount >= 5 && i.preambleCount <= 20);
    }
    QCOMPARE(ids.size(), size_t(32));
    QVERIFY(preambles.size() > 1);
    QVERIFY(manufacturers.size() > 1);
    // Only the low six bits of the manufacturer ID go into the long address, so at least one ID
    // must need more than six bits to exercise that masking.
    QVERIFY2(highId, "one instrument must have a manufacturer ID above 0x3F");
}

void TestSimProtocol::command3ReplyFramingAndValues_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("primary");
    QTest::newRow("ch1") << 1 << true;
    QTest::newRow("ch2 secondary") << 2 << false;
    QTest::newRow("ch3 (ID above 0x3F)") << 3 << true;
    QTest::newRow("ch8") << 8 << true;
}

void TestSimProtocol::command3ReplyFramingAndValues()
{
    QFETCH(int, channel);
    QFETCH(bool, primary);
    Gateway g(8);
    // A fixed clock makes the reply's values equal, bit for bit, to what the instrument computes
    // for the same time.
    const double t = 1234.5;
    g.setClock([t] { return t; });
    const kr::sim::HartInstrument &inst = g.instrument(channel);
    // The long address as the tool builds it: master bit ORed with the low
    // six bits of the manufacturer ID.
    QByteArray address;
    address += char((primary ? 0x80 : 0x00) | (inst.manufacturerId & 0x3F));
    address += char(inst.deviceType);
    address += char(inst.deviceId >> 16);
    address += char(inst.deviceId >> 8);
    address += char(inst.deviceId);
    const QByteArray r = reply(g, command3Request(channel - 1, address));

    const int n = inst.preambleCount;
    // n preambles, delimiter, 5 address bytes, command, byte count, 26 data bytes and checksum: n
    // + 35. The 26 are response code, status, a 4-byte current, and four variables of a unit byte
    // plus a 4-byte value each.
    QCOMPARE(r.size(), n + 1 + 5 + 1 + 1 + 26 + 1);
    QCOMPARE(r.left(n), QByteArray(n, char(0xFF)));
    QCOMPARE(quint8(r[n]), quint8(0x86));
    QCOMPARE(r.mid(n + 1, 5), address);
    QCOMPARE(quint8(r[n + 6]), quint8(3));
    QCOMPARE(quint8(r[n + 7]), quint8(26));
    QCOMPARE(quint8(r[n + 8]), quint8(0));
    QCOMPARE(quint8(r.back()), xorOf(r, n, r.size() - 1));

    const qsizetype p = frameStart(r, 0x86);
    QCOMPARE(p, qsizetype(n - 1));
    // p + 11 is n + 10: after delimiter (n), address (n+1..n+5), command, byte count, response
    // code and status.
    const float current = kr::sim::floatFromBytes(r, p + 11);
    QVERIFY(current >= 3.8f && current <= 20.5f);
    QCOMPARE(current, inst.loopCurrent(t));
    for (int v = 0; v < 4; ++v) {
        // Variable v starts at p + 15 + 5v: its unit byte, then its four value bytes.
        QCOMPARE(quint8(r[p + 15 + 5 * v]), inst.variables[size_t(v)].unit);
        const float value = kr::sim::floatFromBytes(r, p + 16 + 5 * v);
        QCOMPARE(value, inst.value(v, t));
        QVERIFY(std::isfinite(value));
    }
}

void TestSimProtocol::valuesMoveSlowly()
{
    Gateway g(32);
    for (int c = 1; c <= 32; ++c) {
        const kr::sim::HartInstrument &inst = g.instrument(c);
        for (int v = 0; v < 4; ++v) {
            const double a = inst.value(v, 100.0), b = inst.value(v, 101.0), far = inst.value(v, 160.0);
            QVERIFY2(a != far, "values must move with time");
            // Over one second a value may move by at most 5% of its size plus 0.01. For example, a
            // = 10 allows |b - a| up to 0.51.
            QVERIFY2(std::abs(b - a) <= 0.05 * std::abs(a) + 0.01, "values must move slowly");
        }
        // Forty-five seconds apart, the loop current must differ.
        QVERIFY(inst.loopCurrent(100) != inst.loopCurrent(145));
    }
}

void TestSimProtocol::onlyTheAddressedInstrumentAnswers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("responseCode");   // when answered

    // The rows are built from an 8-channel gateway here, while the slot builds its own. This only
    // matches because both gateways give the same instruments to the same channels.
    Gateway g(8);
    const kr::sim::HartInstrument &i1 = g.instrument(1), &i3 = g.instrument(3);
    const QByteArray a1 = i1.longAddress(true), a3 = i3.longAddress(true);
    QTest::newRow("ch1, its own address") << command3Request(0, a1) << true << 0;
    QTest::newRow("ch1, secondary master") << command3Request(0, i1.longAddress(false)) << true << 0;
    QTest::newRow("ch1, channel 3's address") << command3Request(0, a3) << false << 0;
    // ORing the whole manufacturer ID, not just its low six bits, sets bits the real address
    // lacks, so channel 3 must stay silent.
    QTest::newRow("ch3, whole ID ORed in (burst bit set)")
        << command3Request(2, QByteArray(1, char(0x80 | i3.manufacturerId)) + a3.mid(1)) << false << 0;
    QByteArray wrongType = a1;
    // The device type is one higher; everything else in the address matches.
    wrongType[1] = char(wrongType[1] + 1);
    QTest::newRow("wrong device type") << command3Request(0, wrongType) << false << 0;
    QByteArray wrongId = a1;
    // Only the lowest bit of the device ID's last byte is flipped.
    wrongId[4] = char(wrongId[4] ^ 0x01);
    QTest::newRow("wrong device id") << command3Request(0, wrongId) << false << 0;
    QTest::newRow("all-zero address (no command 0 yet)")
        << command3Request(0, QByteArray::fromHex("8000000000")) << false << 0;
    QByteArray badSum = command3Request(0, a1);
    // XOR with a nonzero byte always changes the checksum byte, so the frame's checksum no longer
    // matches.
    badSum[badSum.size() - 1] = char(badSum.back() ^ 0x5A);
    QTest::newRow("bad checksum") << badSum << false << 0;
    QTest::newRow("short frame to polling address 1")
        << header(0) + hartFrame(QByteArray::fromHex("02810000")) << false << 0;
    QTest::newRow("one preamble") << command0Request(0, true, 1) << false << 0;
    // Request channels are 0-based: index 8 is channel 9, which an 8-channel gateway lacks.
    QTest::newRow("no instrument on channel 9 of 8") << command0Request(8) << false << 0;
    QTest::newRow("header without channel (FF)") << command0Request(0xFF) << false << 0;
    QTest::newRow("slave delimiter 06 sent to it") << header(0) + hartFrame(QByteArray::fromHex("06800000")) << false << 0;
    // A long frame to channel 1's own address with command 200 (0xC8). It is answered, but with
    // response code 64 and no data.
    QTest::newRow("command 200: not implemented")
        << header(0) + hartFrame(QByteArray(1, char(0x82)) + a1 + QByteArray::fromHex("C800")) << true << 64;
    QTest::newRow("typed command 3, short frame") << hartFrame(QByteArray::fromHex("02800300"), 5) << true << 0;
    QTest::newRow("typed hint 76 89 FD AD") << hartFrame(QByteArray::fromHex("7689FDAD")) << false << 0;
}

void TestSimProtocol::onlyTheAddressedInstrumentAnswers()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, answered);
    QFETCH(int, responseCode);
    Gateway g(8);
    const QList<QByteArray> r = replies(g, request);
    QCOMPARE(r.size(), answered ? 1 : 0);
    if (answered) {
        // Behind the delimiter: 1 (short) or 5 (long) address bytes, command,
        // byte count, then the response code.
        const int n = g.instrument(1).preambleCount;
        // The response code follows the delimiter, the address bytes and two more bytes (command,
        // byte count). For example, with n = 5 and a long frame, it sits at 5 + 1 + 5 + 2 = 13.
        const qsizetype rc = n + 1 + (quint8(r[0][n]) == 0x86 ? 5 : 1) + 2;
        QCOMPARE(int(quint8(r[0][rc])), responseCode);
        // Every answered row is expected to come from channel 1's instrument, whose preamble count
        // places the checksum range.
        QCOMPARE(quint8(r[0].back()), xorOf(r[0], g.instrument(1).preambleCount, r[0].size() - 1));
    }
}

void TestSimProtocol::cutsRequestsOutOfAStream_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    // Each row is the chunks fed in order and the replies that must come from next() alone,
    // without flushing.
    QTest::addColumn<QList<QByteArray>>("expected");   // the replies, without a pause in between

    Gateway g(8);
    const QByteArray c0 = command0Request(0);
    const QByteArray c0reply = reply(g, c0);
    QTest::newRow("two queries in one chunk")
        << QList<QByteArray>{"QQQ#QV#QQQ#QH01#"}
        << QList<QByteArray>{"QQQ#CHN:08#", "QQQ#QH01,FMW:0,HART:1015003#"};
    QTest::newRow("one query over three chunks") << QList<QByteArray>{"QQ", "Q#Q", "V#"} << QList<QByteArray>{"QQQ#CHN:08#"};
    QTest::newRow("HART frame then text") << QList<QByteArray>{c0 + "QQQ#QV#"} << QList<QByteArray>{c0reply, "QQQ#CHN:08#"};
    QTest::newRow("HART frame split in the preambles")
        << QList<QByteArray>{c0.left(6), c0.mid(6)} << QList<QByteArray>{c0reply};
    // The '#' inside the ADR field does not end the request. The three-character field is taken
    // whole, so the request still ends at the next '#' and QV after it is cut as its own request.
    QTest::newRow("a # inside a fixed-length setting")
        << QList<QByteArray>{"QQS#ADR:#0/#QQQ#QV#"} << QList<QByteArray>{"QQE#ERR BAD VALUE ADR#", "QQQ#CHN:08#"};
    // The noise gets a reply of its own before the query is answered, so no bytes are silently
    // dropped.
    QTest::newRow("noise before a query") << QList<QByteArray>{"xyzQQQ#QV#"}
                                          << QList<QByteArray>{"QQE#ERR UNKNOWN COMMAND#", "QQQ#CHN:08#"};
    QTest::newRow("line ends ignored") << QList<QByteArray>{"QQQ#QV#\r\n"} << QList<QByteArray>{"QQQ#CHN:08#"};
    QTest::newRow("factory command over two chunks")
        << QList<QByteArray>{"KRTECH#PCBSN:0000", "0001,001#"} << QList<QByteArray>{"KRT#OK PCBSN:00000001,001#"};
}

void TestSimProtocol::cutsRequestsOutOfAStream()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, expected);
    Gateway g(8);
    kr::sim::RequestCutter cutter;
    QList<QByteArray> got;
    for (const QByteArray &c : chunks) {
        cutter.append(c);
        // next() is drained after every chunk, so a request completed by that chunk is answered at
        // once, in stream order.
        while (std::optional<kr::sim::Request> r = cutter.next())
            if (std::optional<QByteArray> a = g.handle(*r).reply)
                got.append(*a);
    }
    // Everything whole is answered before any pause.
    for (const kr::sim::Request &r : cutter.flush())
        QVERIFY2(r.kind == kr::sim::Request::Blank, r.bytes.toHex(' ').constData());
    QCOMPARE(got, expected);
}

// Channels 10, 11 and 14 begin their header with TAB, LF and CR: the header
// must still be read as one, whether the blank comes alone or not.
void TestSimProtocol::channelBytesThatAreBlanks_data()
{
    QTest::addColumn<int>("channel0");
    QTest::addColumn<int>("firstChunk"); // bytes in the first chunk
    // These are 0-based request channel indices, and the existing comment gives their 1-based
    // numbers. First chunks of 1 and 2 bytes deliver the blank alone or with one byte after it.
    for (int channel0 : {9, 10, 13})
        for (int first : {1, 2, 40}) {
            const QByteArray name = "channel " + QByteArray::number(channel0 + 1) + ", first chunk " + QByteArray::number(first);
            QTest::newRow(name.constData()) << channel0 << first;
        }
}

void TestSimProtocol::channelBytesThatAreBlanks()
{
    QFETCH(int, channel0);
    QFETCH(int, firstChunk);
    const QByteArray request = command0Request(channel0);
    kr::sim::RequestCutter cutter;
    QList<kr::sim::Request> got;
    cutter.append(request.left(firstChunk));
    while (std::optional<kr::sim::Request> r = cutter.next())
        got.append(*r);
    cutter.append(request.mid(firstChunk));
    while (std::optional<kr::sim::Request> r = cutter.next())
        got.append(*r);
    // flush() is included, so a piece held back until a pause would show up as a second request.
    got.append(cutter.flush());
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].kind, kr::sim::Request::Hart);
    QCOMPARE(got[0].channel, channel0);
    // The blank byte stays in the request and is read as the channel, not dropped like the line
    // ends in the stream test.
    QCOMPARE(got[0].bytes, request);
}

void TestSimProtocol::malformedInputNeverCrashes()
{
    // Random bytes, and valid requests cut short, lengthened or with bytes
    // changed, fed in random chunks: every byte is taken, and every answer is
    // one of the defined kinds.
    QRandomGenerator rng(20261211);
    Gateway g(32);
    const kr::sim::HartInstrument &i1 = g.instrument(1);
    const QList<QByteArray> valid = {
        "QQQ#QV#", "QQQ#QX1#", "QQQ#QX2#", "QQQ#QX3#", "QQQ#QH05#", "QQS#ADR:005#", "QQS#BA:421#", "QQS#MD:1#",
        be1All22, "QQS#HA03:1028060#", "QQS#FMW03:1#", "QQS#RESET#", "KRTECH#PCBSN:12345678,102#",
        command0Request(0), command3Request(0, i1.longAddress(true)), hartFrame(QByteArray::fromHex("02800000")),
    };
    auto defined = [](const QByteArray &a) {
        // The defined kinds are a query reply, an acknowledgement, an error, a factory
        // acknowledgement, or a HART reply starting with two 0xFF preambles and holding a 0x06 or
        // 0x86 delimiter.
        return a.startsWith("QQQ#") || a.startsWith("QQS#OK ") || a.startsWith("QQE#ERR ") || a.startsWith("KRT#OK ")
               || (a.startsWith("\xFF\xFF") && (a.contains('\x06') || a.contains('\x86')));
    };
    for (int round = 0; round < 3000; ++round) {
        QByteArray input;
        // One to four pieces are joined, each a valid request mutated by at most one of the cases
        // below.
        const int pieces = 1 + rng.bounded(4);
        for (int k = 0; k < pieces; ++k) {
            QByteArray p = valid[rng.bounded(int(valid.size()))];
            switch (rng.bounded(5)) {
            // bounded(size) gives 0 to size-1, so at least one byte is lost, and the piece can
            // become empty.
            case 0: p = p.left(rng.bounded(int(p.size()))); break;
            case 1: p[rng.bounded(int(p.size()))] = char(rng.bounded(256)); break;
            case 2: p.insert(rng.bounded(int(p.size())), char(rng.bounded(256))); break;
            // The piece is replaced by 1 to 80 random bytes.
            case 3: p = QByteArray(1 + rng.bounded(80), '\0'); for (char &c : p) c = char(rng.bounded(256)); break;
            default: break;
            }
            input += p;
        }
        kr::sim::RequestCutter cutter;
        qsizetype taken = 0;
        for (qsizetype at = 0; at < input.size();) {
            // Chunks are 1 to 16 bytes; mid() clips the last one to what remains.
            const int len = 1 + rng.bounded(16);
            cutter.append(input.mid(at, len));
            at += len;
            while (std::optional<kr::sim::Request> r = cutter.next()) {
                QVERIFY(!r->bytes.isEmpty());
                taken += r->bytes.size();
                const kr::sim::Answer a = g.handle(*r);
                // Every request cut by next() must leave a log note, even when it gets no reply.
                QVERIFY(!a.note.isEmpty());
                if (a.reply)
                    QVERIFY2(defined(*a.reply), a.reply->toHex(' ').constData());
            }
        }
        for (const kr::sim::Request &r : cutter.flush()) {
            taken += r.bytes.size();
            const kr::sim::Answer a = g.handle(r);
            if (a.reply)
                QVERIFY2(defined(*a.reply), a.reply->toHex(' ').constData());
        }
        QVERIFY(cutter.isEmpty());
        // The requests' byte counts must add up to the input's size, so the cutter neither drops
        // nor repeats a byte.
        QCOMPARE(taken, input.size());
    }
    // A flood without any pause is cut at the pending limit, not kept forever.
    kr::sim::RequestCutter cutter;
    // The 0xFF bytes arrive without a pause and exceed MaxPending. next() must still give a
    // request, so the pending buffer stays bounded.
    cutter.append(QByteArray(kr::sim::RequestCutter::MaxPending + 10, char(0xFF)));
    QVERIFY(cutter.next().has_value());
}

// Generates a main() that runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestSimProtocol)
#include "test_sim_protocol.moc"
