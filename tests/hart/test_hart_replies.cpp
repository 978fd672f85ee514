// HART reply decoding: the frame-start search, the command 0 and command 3
// decoders over a receive buffer of the real size, the value texts, the
// window's unit table and the whole engineering-unit table.
#include "hartengineeringunits.h"
#include "hartreplies.h"
#include "hartunits.h"
#include "hartvalue.h"

#include <QtTest>
#include <array>
#include <cstring>

namespace {

// Size of the receive buffer handed to the decoders. The near-the-end cases place frames at 386,
// 390, 402 and 403 so that their fields straddle this edge, and those cases need rewriting if the
// size changes.
constexpr int RxSize = 404;

// QByteArray::fromHex skips characters that are not hex digits, so the test strings can be spaced
// into bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A receive buffer as the exchange leaves it: the chunk from byte 0, and
// whatever an earlier chunk left behind it.
struct Rx {
    // Holds the whole buffer, not just the counted bytes. The decoders are given all RxSize bytes,
    // so what lies past length matters.
    std::array<std::uint8_t, RxSize> bytes{};
    int length = 0;

    // Fills every byte with stale first, then copies the chunk over the front, so the bytes past
    // the chunk hold stale. A chosen stale byte lets a row check whether a search looks beyond the
    // counted length.
    explicit Rx(const QByteArray &chunk = {}, std::uint8_t stale = 0x00)
    {
        bytes.fill(stale);
        put(0, chunk);
        length = int(chunk.size());
    }
    // Copies without a bounds check, so callers keep at plus the data size within RxSize; for
    // example, 390 plus 14 bytes ends exactly at 404.
    void put(int at, const QByteArray &data) { std::memcpy(bytes.data() + at, data.constData(), size_t(data.size())); }
    // Passes the data pointer, the full capacity and the counted length. The 'delimiter just past
    // the chunk' row finds a start whose delimiter lies beyond length, so the search reads up to
    // the capacity.
    kr::ReceivedBytes view() const { return {bytes.data(), RxSize, length}; }
};

// Five 0xFF preambles put the frame start FF 06 at index 4. With p = 4 the checks below expect p+8
// as manufacturer 0x26 (38), p+9 as device type 6, p+10 as preamble count 5, and p+16..p+18 (12 34
// 56) as device ID 1193046.
const char *const Command0Reply = "FF FF FF FF FF 06 80 00 0E 00 00 FE 26 06 05 05 01 01 00 00 12 34 56 26";
// The frame start FF 86 is at index 4 and the byte count 0x1A is at p+8. From p+15 each variable
// is a unit byte followed by four value bytes: unit 0x0C with 42 CA A6 66, then 0x20, 0x39 and
// 0x27. command3_data expects these as 101.32499, 25, 50 and 4, with unit items 9, 12, 75 and 76.
const char *const Command3Reply = "FF FF FF FF FF 86 A6 06 12 34 56 03 1A 00 00 41 40 00 00 0C 42 CA A6 66 20 41 C8 00 00 "
                                  "39 42 48 00 00 27 40 80 00 00 77";

QByteArray command3WithCount(std::uint8_t count)
{
    QByteArray r = hex(Command3Reply);
    // Index 12 is p+8, the byte count. Only that byte changes, so the values stay the same while
    // the count decides how many variables are reported.
    r[12] = char(count);
    return r;
}

} // namespace

class TestReplies : public QObject {
    Q_OBJECT
private slots:
    void frameStart_data();
    void frameStart();
    void command0_data();
    void command0();
    void command0NearTheEndFillsWhatIsInside();
    void command3_data();
    void command3();
    void command3NearTheEnd();
    void valueText_data();
    void valueText();
    void unitItem_data();
    void unitItem();
    void unitTableCodesAreDistinct();
    void engineeringUnit_data();
    void engineeringUnit();
    void engineeringUnitTableIsWhole();
};

void TestReplies::frameStart_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("stale");
    QTest::addColumn<int>("expected"); // -1: not found

    QTest::newRow("at 0") << hex("FF 06 00") << 0 << 0;
    // The expected position is the 0xFF directly in front of the delimiter, so with several
    // preambles it is the last one: FF FF FF 06 gives 2.
    QTest::newRow("after preambles") << hex("FF FF FF 06") << 0 << 2;
    // A lone 0xFF followed by another byte is not a start, and the search moves on to a later
    // pair.
    QTest::newRow("after junk and a lone FF") << hex("12 FF 34 FF FF 06") << 0 << 4;
    // The first matching pair is returned, not a later one.
    QTest::newRow("first pair wins") << hex("FF 06 FF 06") << 0 << 0;
    // A 0xFF followed by any other delimiter is not a start.
    QTest::newRow("other delimiter") << hex("FF 86 FF 02") << 0 << -1;
    // With length 0 and every byte 0xFF, no 06 follows any 0xFF, so nothing is found.
    QTest::newRow("empty chunk, stale FF 06 ignored") << QByteArray() << 0xFF << -1;
    // The byte behind the counted bytes takes part.
    QTest::newRow("delimiter just past the chunk") << hex("00 FF") << 0x06 << 1;
    // Here every byte from index 2 on is 0xFF, so no 0xFF has a 06 behind it and nothing is found.
    QTest::newRow("FF just past the chunk does not") << hex("00 00") << 0xFF << -1;
}

void TestReplies::frameStart()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, stale);
    QFETCH(int, expected);
    const Rx rx(chunk, std::uint8_t(stale));
    // findFrameStart returns an optional position, and value_or(-1) lets the not-found rows
    // compare against -1.
    const auto p = kr::findFrameStart(rx.view(), kr::HartShortFrameFromSlave);
    QCOMPARE(p.value_or(-1), expected);
}

void TestReplies::command0_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("found");

    QTest::newRow("reply") << hex(Command0Reply) << true;
    // 0xFF followed by 0x80 is not a start, so the noise in front is passed over and the reply's
    // own FF 06 is found.
    QTest::newRow("bytes in front") << hex("00 12 FF 80") + hex(Command0Reply) << true;
    // These are the same bytes with 86 as the delimiter, so there is no FF 06 anywhere.
    QTest::newRow("no FF 06") << hex("FF FF FF FF FF 86 80 00 0E 00 00 FE 26 06 05 05 01 01 00 00 12 34 56 26") << false;
}

void TestReplies::command0()
{
    QFETCH(QByteArray, chunk);
    QFETCH(bool, found);
    const Rx rx(chunk);
    const kr::Command0Reply reply = kr::decodeCommand0Reply(rx.view());
    QCOMPARE(reply.found, found);

    // An identity with every field set lets the checks tell which fields the reply overwrote.
    kr::HartIdentity earlier;
    earlier.manufacturerId = 0x11;
    earlier.deviceType = 0x22;
    earlier.preambleCount = 7;
    earlier.deviceId = {1, 2, 3};
    // appliedTo copies each field the reply decoded over the earlier identity and keeps the
    // others.
    const kr::HartIdentity after = reply.appliedTo(earlier);
    if (!found) {
        // When no start is found, every field stays empty and the identity comes back unchanged.
        QVERIFY(!reply.manufacturerId && !reply.deviceType && !reply.preambleCount && !reply.deviceId);
        QVERIFY(after == earlier);
        return;
    }
    QCOMPARE(int(reply.manufacturerId.value()), 38);
    QCOMPARE(int(reply.deviceType.value()), 6);
    QCOMPARE(int(reply.preambleCount.value()), 5);
    // deviceIdNumber reads the three ID bytes 12 34 56 as one big-endian number: 0x123456 =
    // 1193046.
    QCOMPARE(kr::deviceIdNumber(reply.deviceId.value()), 1193046u);
    QCOMPARE(int(after.manufacturerId), 0x26);
    QCOMPARE(int(after.deviceType), 0x06);
    QCOMPARE(int(after.preambleCount), 5);
    QVERIFY((after.deviceId == std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}));
}

void TestReplies::command0NearTheEndFillsWhatIsInside()
{
    // A frame start at 390: offsets p+8..p+10 are inside (398-400), the
    // device ID (406-408) is not and must not be read.
    Rx rx(QByteArray(RxSize, '\0'));
    // The chunk of 404 zeros makes every byte counted, so only the buffer's end limits the
    // decoder. The bytes put here end exactly at 404.
    rx.put(390, hex("FF 06 80 00 0E 00 00 FE 26 06 05 05 01 01"));
    kr::Command0Reply reply = kr::decodeCommand0Reply(rx.view());
    QVERIFY(reply.found);
    QCOMPARE(int(reply.manufacturerId.value_or(0)), 0x26);
    QCOMPARE(int(reply.preambleCount.value_or(0)), 5);
    // The device ID would lie at 406-408, past the end, so it stays empty rather than being read.
    QVERIFY(!reply.deviceId);
    kr::HartIdentity earlier;
    earlier.deviceId = {9, 8, 7};
    // An empty field leaves the earlier value in place, so the device ID 9, 8, 7 survives.
    QVERIFY((reply.appliedTo(earlier).deviceId == std::array<std::uint8_t, 3>{9, 8, 7}));

    // The very last two bytes: found, but no field lies inside.
    Rx end(QByteArray(RxSize, '\0'));
    // With p = 402, p+8 is 410, so every field lies outside while the start pair itself still
    // fits.
    end.put(402, hex("FF 06"));
    reply = kr::decodeCommand0Reply(end.view());
    QVERIFY(reply.found);
    QVERIFY(!reply.manufacturerId && !reply.deviceType && !reply.preambleCount && !reply.deviceId);

    // FF in the last byte: its partner would lie outside the buffer.
    Rx last(QByteArray(RxSize, '\0'));
    last.put(403, hex("FF"));
    // The search for FF 00 at 403 would need byte 404, so it fails even though every other byte is
    // 0x00.
    QVERIFY(!kr::findFrameStart(last.view(), 0x00));
    QVERIFY(!kr::decodeCommand0Reply(last.view()).found);
}

void TestReplies::command3_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QList<int>>("units");

    // These are the texts hartValueText gives with a point as separator, and the items
    // hartUnitItem gives for unit codes 12, 32, 57 and 39.
    const QStringList all{"101.32499", "25", "50", "4"};
    const QList<int> allUnits{9, 12, 75, 76};
    QTest::newRow("byte count 26") << hex(Command3Reply) << all << allUnits;
    QTest::newRow("bytes in front") << hex("FF 00 86") + hex(Command3Reply) << all << allUnits;
    // The reported count follows the byte count: the rows show one variable up to 11, two from 12,
    // three from 17 and four from 22. Those are the positions of the second, third and fourth unit
    // bytes counted from p+9. The values themselves are read from the buffer whatever the count.
    QTest::newRow("byte count 16") << command3WithCount(16) << all.mid(0, 2) << allUnits.mid(0, 2);
    QTest::newRow("byte count 2") << command3WithCount(2) << all.mid(0, 1) << allUnits.mid(0, 1);
    QTest::newRow("byte count 11") << command3WithCount(11) << all.mid(0, 1) << allUnits.mid(0, 1);
    QTest::newRow("byte count 12") << command3WithCount(12) << all.mid(0, 2) << allUnits.mid(0, 2);
    QTest::newRow("byte count 17") << command3WithCount(17) << all.mid(0, 3) << allUnits.mid(0, 3);
    QTest::newRow("byte count 21") << command3WithCount(21) << all.mid(0, 3) << allUnits.mid(0, 3);
    QTest::newRow("byte count 22") << command3WithCount(22) << all << allUnits;
    // A count beyond four variables' worth still reports four.
    QTest::newRow("byte count 255") << command3WithCount(255) << all << allUnits;
    // Without FF 86 the reply is not found, and the count stays 0.
    QTest::newRow("no FF 86") << hex("FF FF 06 A6") << QStringList() << QList<int>();
}

void TestReplies::command3()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, values);
    QFETCH(QList<int>, units);
    const Rx rx(chunk);
    // The point is passed as the decimal separator for the value texts.
    const kr::Command3Reply reply = kr::decodeCommand3Reply(rx.view(), QStringLiteral("."));
    QCOMPARE(reply.found, !values.isEmpty());
    QCOMPARE(reply.count, int(values.size()));
    for (int i = 0; i < reply.count; ++i) {
        const kr::VariableUpdate &u = reply.updates[size_t(i)];
        QCOMPARE(u.variable, i);
        // value_or turns a missing text into a string no row expects, so a missing value fails the
        // comparison.
        QCOMPARE(u.valueText.value_or(QStringLiteral("<none>")), values[i]);
        QCOMPARE(u.unitItem.value_or(-1), units[i]);
    }
}

void TestReplies::command3NearTheEnd()
{
    // Frame start at 386: the primary unit (401) is inside, its value
    // (402-405) is not; the byte count at 394 asks for more, all outside.
    Rx rx(QByteArray(RxSize, '\0'));
    // The bytes end exactly at 404. With p = 386, the byte count 0x1A sits at 394 and the primary
    // unit 0x0C at 401.
    rx.put(386, hex("FF 86 A6 06 12 34 56 03 1A 00 00 41 40 00 00 0C 42 CA"));
    kr::Command3Reply reply = kr::decodeCommand3Reply(rx.view(), QStringLiteral("."));
    QVERIFY(reply.found);
    // The count comes from the byte count alone: four, even though three of those variables lie
    // wholly outside the buffer.
    QCOMPARE(reply.count, 4);
    QCOMPARE(reply.updates[0].unitItem.value_or(-1), 9);
    // A value needs all four bytes inside the buffer. 402-405 runs one byte past the end, so the
    // text is empty.
    QVERIFY(!reply.updates[0].valueText);
    for (int i = 1; i < 4; ++i)
        QVERIFY(!reply.updates[size_t(i)].unitItem && !reply.updates[size_t(i)].valueText);

    // At the very end even the byte count is outside: the primary only, empty.
    Rx end(QByteArray(RxSize, '\0'));
    // p = 402 puts the byte count at 410. Without it, one variable is still reported, with no unit
    // and no value.
    end.put(402, hex("FF 86"));
    reply = kr::decodeCommand3Reply(end.view(), QStringLiteral("."));
    QVERIFY(reply.found);
    QCOMPARE(reply.count, 1);
    QVERIFY(!reply.updates[0].unitItem && !reply.updates[0].valueText);
}

void TestReplies::valueText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("shown");

    const QString dot = QStringLiteral(".");
    // Each row gives the four value bytes most significant first, as the reply carries them:
    // 42C80000 is 100.0.
    QTest::newRow("100") << hex("42C80000") << dot << "100" << "100";
    QTest::newRow("-1.25") << hex("BFA00000") << dot << "-1.25" << "-1.25";
    // The full text keeps up to 15 significant digits of the float's exact value, so 12.3 as a
    // float prints as 12.3000001907349. Each shown text in these rows is the full text's first
    // nine characters.
    QTest::newRow("12.3") << hex("4144CCCD") << dot << "12.3000001907349" << "12.300000";
    QTest::newRow("0.1") << hex("3D CC CC CD") << dot << "0.100000001490116" << "0.1000000";
    // Below 0.0001 the full text switches to E notation. Cutting to nine characters drops the
    // exponent, so 1E-5 shows as 9.9999997.
    QTest::newRow("1E-5 cut before the exponent") << hex("3727C5AC") << dot << "9.99999974737875E-6" << "9.9999997";
    // Large values are cut the same way, with no exponent, so 123456790528 shows as 123456790 and
    // loses its last three digits.
    QTest::newRow("123456790528") << hex("51E5F4C9") << dot << "123456790528" << "123456790";
    QTest::newRow("zeros padded") << hex("506E6B28") << dot << "16000000000" << "160000000";
    QTest::newRow("just below 0.0001") << hex("38D1B717") << dot << "9.99999974737875E-5" << "9.9999997";
    QTest::newRow("just above 0.0001") << hex("38D1B718") << dot << "0.000100000004749745" << "0.0001000";
    // 1E15 is where the full text turns to E notation: 999999986991104 is printed in full, but the
    // next float up is not.
    QTest::newRow("just below 1E15") << hex("58635FA9") << dot << "999999986991104" << "999999986";
    QTest::newRow("just above 1E15") << hex("58635FAA") << dot << "1.00000005409997E15" << "1.0000000";
    QTest::newRow("smallest negative") << hex("80000001") << dot << "-1.40129846432482E-45" << "-1.401298";
    // Any NaN prints as NAN, whatever its sign or payload bits.
    QTest::newRow("NAN") << hex("7FA00000") << dot << "NAN" << "NAN";
    QTest::newRow("negative NAN") << hex("FFC00000") << dot << "NAN" << "NAN";
    QTest::newRow("INF") << hex("7F800000") << dot << "INF" << "INF";
    QTest::newRow("-INF") << hex("FF800000") << dot << "-INF" << "-INF";
    QTest::newRow("0") << hex("00000000") << dot << "0" << "0";
    // Negative zero prints as 0, without a sign.
    QTest::newRow("-0") << hex("80000000") << dot << "0" << "0";
    // The separator replaces the point in both plain and E notation; an integer has no point to
    // replace.
    QTest::newRow("comma, plain") << hex("4144CCCD") << "," << "12,3000001907349" << "12,300000";
    QTest::newRow("comma, scientific") << hex("3727C5AC") << "," << "9,99999974737875E-6" << "9,9999997";
    QTest::newRow("comma, integer") << hex("42C80000") << "," << "100" << "100";
}

void TestReplies::valueText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, separator);
    QFETCH(QString, full);
    QFETCH(QString, shown);
    // The four bytes are read in place. hartValueText takes the raw bytes, while hartValueFullText
    // takes the float hartFloat builds from them.
    const auto *b = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    QCOMPARE(kr::hartValueFullText(kr::hartFloat(b), separator), full);
    QCOMPARE(kr::hartValueText(b, separator), shown);
}

void TestReplies::unitItem_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("item");

    // Each row names a unit code and the index of its item in the window's unit list. Codes the
    // list does not carry give 76, the item the rows call other.
    QTest::newRow("1 inH20") << 1 << 0;
    QTest::newRow("12 KPa") << 12 << 9;
    QTest::newRow("237 MPa") << 237 << 11;
    QTest::newRow("32 degree Celsius") << 32 << 12;
    QTest::newRow("74 kg_min") << 74 << 54;
    // Items do not follow code order: 77 is item 55 and 78 is item 56.
    QTest::newRow("77 metTOM_min") << 77 << 55;
    QTest::newRow("75 kg per hour: other") << 75 << 76;
    QTest::newRow("78 metton_hr") << 78 << 56;
    QTest::newRow("165 british_thermal_unit") << 165 << 74;
    QTest::newRow("57 percent") << 57 << 75;
    QTest::newRow("250 other") << 250 << 76;
    QTest::newRow("39 other") << 39 << 76;
    QTest::newRow("0 other") << 0 << 76;
}

void TestReplies::unitItem()
{
    QFETCH(int, code);
    QFETCH(int, item);
    QCOMPARE(kr::hartUnitItem(std::uint8_t(code)), item);
}

void TestReplies::unitTableCodesAreDistinct()
{
    // Every item must be reachable: a code carried twice would hide the later item.
    for (int item = 0; item < kr::HartUnitOtherItem; ++item)
        QCOMPARE(kr::hartUnitItem(kr::HartUnitTable[size_t(item)]), item);
}

// QTest columns and QFETCH need the enum registered as a metatype.
Q_DECLARE_METATYPE(kr::HartEngineeringUnit::Kind)

void TestReplies::engineeringUnit_data()
{
    using Kind = kr::HartEngineeringUnit::Kind;
    QTest::addColumn<int>("code");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("name");

    QTest::newRow("1") << 1 << Kind::Unit << "inH2O (68 \u00B0F)" << "inches of water at 68 \u00B0F";
    QTest::newRow("7") << 7 << Kind::Unit << "bar" << "bars";
    QTest::newRow("12") << 12 << Kind::Unit << "kPa" << "kilopascals";
    QTest::newRow("32") << 32 << Kind::Unit << "\u00B0C" << "degrees Celsius";
    QTest::newRow("37") << 37 << Kind::Unit << "\u03A9" << "ohms";
    QTest::newRow("39") << 39 << Kind::Unit << "mA" << "milliamperes";
    QTest::newRow("57") << 57 << Kind::Unit << "%" << "percent";
    // 75 is a known unit even though hartUnitItem sends it to the other item.
    QTest::newRow("75, not in the window's lists") << 75 << Kind::Unit << "kg/h" << "kilograms per hour";
    QTest::newRow("169") << 169 << Kind::Unit << "ppb" << "parts per billion";
    QTest::newRow("237") << 237 << Kind::Unit << "MPa" << "megapascals";
    QTest::newRow("239") << 239 << Kind::Unit << "mmH2O (4 \u00B0C)" << "millimetres of water at 4 \u00B0C";
    // Codes in the expanded range have no symbol, and the name says the unit depends on the
    // variable's classification.
    QTest::newRow("170") << 170 << Kind::Expanded << ""
                         << "expanded unit code 170 (its unit depends on the variable's classification)";
    QTest::newRow("219") << 219 << Kind::Expanded << ""
                         << "expanded unit code 219 (its unit depends on the variable's classification)";
    QTest::newRow("240") << 240 << Kind::ManufacturerSpecific << "" << "manufacturer-specific unit code 240";
    QTest::newRow("249") << 249 << Kind::ManufacturerSpecific << "" << "manufacturer-specific unit code 249";
    QTest::newRow("250") << 250 << Kind::Reserved << "" << "not used";
    QTest::newRow("253") << 253 << Kind::Reserved << "" << "special";
    // Codes absent from the table get NotInTable, an empty symbol and a name that repeats the
    // code.
    QTest::newRow("0") << 0 << Kind::NotInTable << "" << "unit code 0 (not in the table)";
    QTest::newRow("157") << 157 << Kind::NotInTable << "" << "unit code 157 (not in the table)";
    QTest::newRow("220") << 220 << Kind::NotInTable << "" << "unit code 220 (not in the table)";
    QTest::newRow("255") << 255 << Kind::NotInTable << "" << "unit code 255 (not in the table)";
}

void TestReplies::engineeringUnit()
{
    QFETCH(int, code);
    QFETCH(kr::HartEngineeringUnit::Kind, kind);
    QFETCH(QString, symbol);
    QFETCH(QString, name);
    const kr::HartEngineeringUnit u = kr::hartEngineeringUnit(std::uint8_t(code));
    QCOMPARE(int(u.code), code);
    QCOMPARE(u.kind, kind);
    QCOMPARE(u.symbol, symbol);
    QCOMPARE(u.name, name);
    // hartUnitSymbol gives the symbol for a known unit and falls back to the name otherwise, so
    // every code yields some text.
    QCOMPARE(kr::hartUnitSymbol(std::uint8_t(code)), u.known() ? symbol : name);
}

void TestReplies::engineeringUnitTableIsWhole()
{
    // Every entry is found by the lookup (an entry out of order would be
    // missed), and every code the window's lists carry is a known unit.
    int known = 0;
    // Every byte value from 0 to 255 is tried, since the lookup takes a uint8.
    for (int code = 0; code < 256; ++code) {
        const kr::HartEngineeringUnit u = kr::hartEngineeringUnit(std::uint8_t(code));
        if (!u.known())
            continue;
        ++known;
        // A known unit must have a non-empty symbol and name with no surrounding whitespace. The
        // failure message is the code.
        QVERIFY2(!u.symbol.isEmpty() && u.symbol.trimmed() == u.symbol, qPrintable(QString::number(code)));
        QVERIFY2(!u.name.isEmpty() && u.name.trimmed() == u.name, qPrintable(QString::number(code)));
    }
    // The number of codes the lookup finds must equal the table's own count; this is what catches
    // an entry the lookup skips.
    QCOMPARE(known, kr::hartEngineeringUnitCount());
    QVERIFY2(known >= 170, qPrintable(QString::number(known)));
    // Each code the window's list carries must also be known to the engineering-unit table.
    for (const std::uint8_t code : kr::HartUnitTable)
        QVERIFY2(kr::hartEngineeringUnit(code).known(), qPrintable(QString::number(code)));
}

// Runs the test slots under a QCoreApplication. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestReplies)
#include "test_hart_replies.moc"
