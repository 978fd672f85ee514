// The universal commands' reply decoders, fed the way a face feeds them:
// whole reply frames (preambles, long address, command, byte count, status,
// payload, checksum) are found with findCompleteReplyFrame and the frame's
// data goes to decodeUniversalReply. One table holds every decoded command at
// HART 5 and HART 7 lengths, a truncated reply of each, replies with error
// and warning response codes, and one without status bytes. A second table
// sends every device status bit and communication error through the same
// path. Values are compared as text rendered here, field by field.
#include "hartcommands.h"
#include "hartreplyframe.h"
#include "hartuniversalreply.h"

#include <QtTest>

using kr::HartReplyProblem;

Q_DECLARE_METATYPE(kr::HartReplyProblem)

namespace {

// Turns spaced hex text into bytes; QByteArray::fromHex skips the blanks.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A reply frame from the instrument at long address A6 06 12 34 56.
QByteArray reply(int command, int code, int status, const QByteArray &payload)
{
    // Delimiter 86, then the five address bytes. The byte count covers the response code and
    // status byte plus the payload, so an empty payload gives 2.
    QByteArray body = hex("86 A6 06 12 34 56");
    body.append(char(command));
    body.append(char(payload.size() + 2));
    body.append(char(code));
    body.append(char(status));
    body.append(payload);
    // XOR over every body byte from the delimiter on; the five preambles stay outside the
    // checksum.
    std::uint8_t x = 0;
    for (char c : body)
        x ^= std::uint8_t(c);
    return QByteArray(5, char(0xFF)) + body + char(x);
}

// A frame whose byte count holds only the response code.
QByteArray replyWithoutStatus(int command, int code)
{
    // Byte count 1: the reply carries the response code but no device-status byte, which
    // decodeUniversalReply reports as NoStatus.
    QByteArray body = hex("86 A6 06 12 34 56");
    body.append(char(command));
    body.append(char(1));
    body.append(char(code));
    std::uint8_t x = 0;
    for (char c : body)
        x ^= std::uint8_t(c);
    return QByteArray(5, char(0xFF)) + body + char(x);
}

// Merges several lambdas into one callable so that std::visit picks the matching operator() for
// each alternative; the deduction guide lets Overload{...} infer the lambda types.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

QString num(float v)
{
    return QString::number(double(v), 'g', 9);
}

// An absent optional field prints as -, so one rendered line shows which fields the reply's length
// left out.
QString opt(const std::optional<std::uint8_t> &v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}

QString opt16(const std::optional<std::uint16_t> &v)
{
    return v ? QString::number(*v) : QStringLiteral("-");
}

// Joins bit keys in the order the list gives them, with commas and no blanks, as the expected
// strings spell them.
QString keys(const QList<kr::HartBitName> &bits)
{
    QStringList k;
    for (const kr::HartBitName &b : bits)
        k << QString::fromLatin1(b.key);
    return k.join(QLatin1Char(','));
}

QString render(const kr::HartUniversalValue &value)
{
    // std::visit needs a branch for every alternative, so a HartUniversalValue alternative without
    // a lambda here stops the build.
    return std::visit(
        Overload{
            [](const kr::HartInstrumentIdentity &v) {
                // The expanded device type prints as four lower-case hex digits: manufacturer 0x26
                // and type 0x06 give 2606, and E0 with 1A gives e01a. The last seven placeholders
                // take the optional fields in one multi-argument arg call.
                return QStringLiteral("mfr %1 type %2 expanded %3 preambles %4 rev %5 devrev %6 sw %7 hw %8 "
                                      "signal %9 flags %10 id %11 | %12 %13 %14 %15 | %16 %17 %18")
                    .arg(v.manufacturerId)
                    .arg(v.deviceType)
                    .arg(v.expandedDeviceType(), 4, 16, QLatin1Char('0'))
                    .arg(v.requestPreambles)
                    .arg(v.universalRevision)
                    .arg(v.deviceRevision)
                    .arg(v.softwareRevision)
                    .arg(v.hardwareRevision)
                    .arg(v.physicalSignaling)
                    .arg(v.flags)
                    .arg(v.deviceIdNumber())
                    .arg(opt(v.responsePreambles), opt(v.maxDeviceVariables), opt16(v.configurationChangeCounter),
                         opt(v.extendedDeviceStatus), opt16(v.manufacturerCode), opt16(v.privateLabelDistributor),
                         opt(v.deviceProfile));
            },
            [](const kr::HartPrimaryVariable &v) {
                return QStringLiteral("unit %1 value %2").arg(v.unitCode).arg(num(v.value));
            },
            [](const kr::HartLoopCurrent &v) {
                return QStringLiteral("%1 mA %2 %").arg(num(v.milliamperes), num(v.percentOfRange));
            },
            [](const kr::HartDynamicVariables &v) {
                QStringList parts{QStringLiteral("%1 mA").arg(num(v.loopCurrentMa))};
                for (const kr::HartVariableValue &x : v.variables)
                    parts << QStringLiteral("unit %1 value %2").arg(x.unitCode).arg(num(x.value));
                return parts.join(QStringLiteral(", "));
            },
            [](const kr::HartLoopConfiguration &v) {
                return QStringLiteral("address %1 mode %2 (%3) enabled %4")
                    .arg(v.pollingAddress)
                    .arg(v.loopCurrentMode)
                    .arg(kr::loopCurrentModeName(v.loopCurrentMode))
                    .arg(v.loopCurrentEnabled());
            },
            [](const kr::HartVariableClassifications &v) {
                QStringList names;
                for (std::uint8_t c : v.codes)
                    names << kr::variableClassificationName(c);
                return names.join(QStringLiteral(", "));
            },
            [](const kr::HartMessage &v) { return QStringLiteral("message [%1]").arg(v.text); },
            [](const kr::HartTagDescriptorDate &v) {
                // The date fields are checked through QDate; when they form no real date, the raw
                // day, month and year are shown instead.
                const QDate d = v.date.date();
                return QStringLiteral("tag [%1] descriptor [%2] date %3")
                    .arg(v.tag, v.descriptor,
                         d.isValid() ? d.toString(Qt::ISODate)
                                     : QStringLiteral("none (%1/%2/%3)").arg(v.date.day).arg(v.date.month).arg(v.date.year()));
            },
            [](const kr::HartTransducerInformation &v) {
                return QStringLiteral("serial %1 unit %2 limits %3 .. %4 span %5")
                    .arg(v.serialNumber)
                    .arg(v.unitCode)
                    .arg(num(v.lowerLimit), num(v.upperLimit), num(v.minimumSpan));
            },
            [](const kr::HartDeviceInformation &v) {
                return QStringLiteral("alarm %1, %2, unit %3, range %4 .. %5, damping %6 s, %7, distributor %8, flags %9")
                    .arg(kr::alarmSelectionName(v.alarmSelection), kr::transferFunctionName(v.transferFunction))
                    .arg(v.rangeUnitCode)
                    .arg(num(v.lowerRangeValue), num(v.upperRangeValue), num(v.dampingSeconds),
                         kr::writeProtectName(v.writeProtect))
                    .arg(v.privateLabelDistributor)
                    .arg(opt(v.analogChannelFlags));
            },
            [](const kr::HartFinalAssemblyNumber &v) { return QStringLiteral("final assembly %1").arg(v.number); },
            [](const kr::HartLongTag &v) { return QStringLiteral("long tag [%1]").arg(v.text); },
            [](const kr::HartAdditionalStatus &v) {
                // The specific bytes, the named accessors and namedBits all depend on the revision
                // passed to the decoder, as the command 48 rows show for identical bytes.
                return QStringLiteral("%1 bytes, specific %2, extended %3, mode %4, std0 %5, std1 %6, bits [%7]")
                    .arg(v.bytes.size())
                    .arg(QString::fromLatin1(v.deviceSpecific().toHex(' ')))
                    .arg(opt(v.extendedDeviceStatus()), opt(v.deviceOperatingMode()), opt(v.standardizedStatus0()),
                         opt(v.standardizedStatus1()), keys(v.namedBits()));
            },
        },
        value);
}

// 24 bytes, the size command 12 needs; the trailing comment gives the decoded text.
const char *const Message = "20 53 0C 3E 05 CF 48 C1 20 C7 2C E0 82 08 20 82 08 20 82 08 20 82 08 20"; // "HELLO WORLD 123"
// 21 bytes, the size command 13 needs; the decoded tag, descriptor and date appear in the command
// 13 row.
const char *const TagDescriptorDate = "51 4B 71 C3 18 20 08 F2 4C 15 28 06 14 51 20 82 08 20 0E 0B 7C";

// "FT-2001 Zürich" in Latin-1, padded with NUL bytes to 32.
QByteArray longTagNul()
{
    // 14 bytes, so 18 NUL bytes pad it to the 32 that command 20 needs.
    QByteArray t = QByteArray("FT-2001 Z\xFCrich");
    return t + QByteArray(32 - t.size(), '\0');
}

} // namespace

class TestUniversalReplies : public QObject {
    Q_OBJECT
private slots:
    // decode runs every table row through the same frame-then-decoder path,
    // statusBitsTravelWithTheReply uses command 1's own decoder, and problemsAreWorded checks the
    // text of failures.
    void decode_data();
    void decode();
    void statusBitsTravelWithTheReply_data();
    void statusBitsTravelWithTheReply();
    void problemsAreWorded();
};

void TestUniversalReplies::decode_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("revision");
    QTest::addColumn<HartReplyProblem>("problem");
    QTest::addColumn<int>("needed");  // payload bytes the decoder asked for
    QTest::addColumn<QString>("value"); // rendered; empty without a value

    const auto ok = HartReplyProblem::None;
    const auto shortReply = HartReplyProblem::TooShort;

    // Command 0: the revision byte decides the length.
    const QByteArray id5 = hex("FE 26 06 05 05 01 01 08 08 12 34 56");
    const QByteArray id6 = hex("FE 26 06 05 06 01 01 08 08 12 34 56 05 04 00 2A 01");
    const QByteArray id7 = hex("FE E0 1A 05 07 03 02 0A 00 AB CD EF 08 08 01 2C 05 00 26 00 2A 01");
    QTest::newRow("0, HART 5") << reply(0, 0, 0, id5) << 0 << ok << 12
                               << "mfr 38 type 6 expanded 2606 preambles 5 rev 5 devrev 1 sw 1 hw 1 signal 0 flags 8 "
                                  "id 1193046 | - - - - | - - -";
    // Bytes past the needed 12 are ignored and leave the result unchanged.
    QTest::newRow("0, HART 5 with bytes beyond") << reply(0, 0, 0, id5 + hex("FF FF")) << 0 << ok << 12
                                                 << "mfr 38 type 6 expanded 2606 preambles 5 rev 5 devrev 1 sw 1 hw 1 "
                                                    "signal 0 flags 8 id 1193046 | - - - - | - - -";
    QTest::newRow("0, HART 6") << reply(0, 0, 0, id6) << 0 << ok << 17
                               << "mfr 38 type 6 expanded 2606 preambles 5 rev 6 devrev 1 sw 1 hw 1 signal 0 flags 8 "
                                  "id 1193046 | 5 4 42 1 | - - -";
    // Device ID AB CD EF reads as 11259375, just as 12 34 56 reads as 1193046: the three bytes
    // form one big-endian number.
    QTest::newRow("0, HART 7") << reply(0, 0, 0, id7) << 7 << ok << 22
                               << "mfr 224 type 26 expanded e01a preambles 5 rev 7 devrev 3 sw 2 hw 1 signal 2 flags 0 "
                                  "id 11259375 | 8 8 300 5 | 38 42 1";
    // The cut payload still holds revision 7, so 22 bytes are needed and 17 is too short.
    QTest::newRow("0, HART 7 cut to HART 6's length") << reply(0, 0, 0, id7.left(17)) << 7 << shortReply << 22 << "";
    QTest::newRow("0, HART 6 cut to HART 5's length") << reply(0, 0, 0, id6.left(12)) << 0 << shortReply << 17 << "";
    // Four bytes end before the revision, so the smallest layout, 12, is asked for.
    QTest::newRow("0, cut before the revision") << reply(0, 0, 0, id7.left(4)) << 0 << shortReply << 12 << "";

    // A unit code, then a big-endian IEEE float: 42 CB 00 00 is 101.5, and C1 A4 00 00 is -20.5.
    QTest::newRow("1") << reply(1, 0, 0, hex("0C 42 CB 00 00")) << 5 << ok << 5 << "unit 12 value 101.5";
    QTest::newRow("1, HART 7") << reply(1, 0, 0, hex("20 C1 A4 00 00")) << 7 << ok << 5 << "unit 32 value -20.5";
    QTest::newRow("1, truncated") << reply(1, 0, 0, hex("0C 42 CB 00")) << 7 << shortReply << 5 << "";
    // Response code 8 is a warning, so the problem stays None and the value is still read.
    QTest::newRow("1, warning: update failure, value still read")
        << reply(1, 8, 0, hex("0C 42 CB 00 00")) << 5 << ok << 5 << "unit 12 value 101.5";

    // Two floats: 41 80 00 00 is 16 (mA), and 42 96 00 00 is 75 (%).
    QTest::newRow("2") << reply(2, 0, 0, hex("41 80 00 00 42 96 00 00")) << 5 << ok << 8 << "16 mA 75 %";
    QTest::newRow("2, HART 7") << reply(2, 0, 0, hex("40 80 00 00 00 00 00 00")) << 7 << ok << 8 << "4 mA 0 %";
    QTest::newRow("2, truncated") << reply(2, 0, 0, hex("41 80 00 00 42 96 00")) << 5 << shortReply << 8 << "";

    // Command 3: the primary variable always, the others as far as the reply goes.
    const QByteArray vars = hex("41 80 00 00 0C 42 CB 00 00 20 41 A4 00 00 39 42 48 00 00 01 C0 00 00 00");
    QTest::newRow("3, four variables") << reply(3, 0, 0, vars) << 5 << ok << 9
                                       << "16 mA, unit 12 value 101.5, unit 32 value 20.5, unit 57 value 50, unit 1 value -2";
    QTest::newRow("3, HART 7, only the primary") << reply(3, 0, 0, vars.left(9)) << 7 << ok << 9
                                                 << "16 mA, unit 12 value 101.5";
    // 17 bytes hold the current, two full groups and 3 bytes of a third; the partial group is
    // dropped, not reported as short.
    QTest::newRow("3, a variable cut short is not read") << reply(3, 0, 0, vars.left(17)) << 5 << ok << 9
                                                         << "16 mA, unit 12 value 101.5, unit 32 value 20.5";
    // A fifth group after the fourth is not decoded.
    QTest::newRow("3, a fifth variable is not read") << reply(3, 0, 0, vars + hex("0C 3F 80 00 00")) << 7 << ok << 9
                                                     << "16 mA, unit 12 value 101.5, unit 32 value 20.5, unit 57 value 50, unit 1 value -2";
    QTest::newRow("3, truncated in the primary") << reply(3, 0, 0, vars.left(8)) << 5 << shortReply << 9 << "";
    // Warning code 8 with status 0x10 still yields values; 14 bytes give the primary and the
    // secondary.
    QTest::newRow("3, warning: more status, values still read")
        << reply(3, 8, 0x10, vars.left(14)) << 5 << ok << 9 << "16 mA, unit 12 value 101.5, unit 32 value 20.5";

    // Polling address, then loop current mode; mode 1 renders as enabled and mode 0 as disabled.
    QTest::newRow("7, HART 6") << reply(7, 0, 0, hex("00 01")) << 6 << ok << 2 << "address 0 mode 1 (enabled) enabled 1";
    QTest::newRow("7, HART 7") << reply(7, 0, 0, hex("03 00")) << 7 << ok << 2 << "address 3 mode 0 (disabled) enabled 0";
    QTest::newRow("7, truncated") << reply(7, 0, 0, hex("03")) << 7 << shortReply << 2 << "";

    // Four classification codes, each named through variableClassificationName; 250 has no name
    // and prints as its number.
    QTest::newRow("8, HART 7") << reply(8, 0, 0, hex("40 41 00 FA")) << 7 << ok << 4
                               << "temperature, pressure, not classified, classification 250";
    QTest::newRow("8, HART 6") << reply(8, 0, 0, hex("5B 42 48 45")) << 6 << ok << 4
                               << "valve actuator, volumetric flow, mass flow, length";
    QTest::newRow("8, truncated") << reply(8, 0, 0, hex("40 41 00")) << 7 << shortReply << 4 << "";

    QTest::newRow("12") << reply(12, 0, 0, hex(Message)) << 5 << ok << 24 << "message [HELLO WORLD 123]";
    // Eight repeats of 82 08 20 fill the 24 bytes, which the decoder trims to an empty message.
    QTest::newRow("12, HART 7, all blanks") << reply(12, 0, 0, hex("82 08 20").repeated(8)) << 7
                                            << ok << 24 << "message []";
    QTest::newRow("12, truncated") << reply(12, 0, 0, hex(Message).left(23)) << 5 << shortReply << 24 << "";
    // Command 17's reply is decoded the same way as command 12's.
    QTest::newRow("17, the echo") << reply(17, 0, 0, hex(Message)) << 7 << ok << 24 << "message [HELLO WORLD 123]";

    QTest::newRow("13") << reply(13, 0, 0, hex(TagDescriptorDate)) << 5 << ok << 21
                        << "tag [TT-101] descriptor [BOILER FEED] date 2024-11-14";
    // The first 18 bytes keep the tag and descriptor, and the date bytes 1F 02 00 give day 31,
    // month 2, year 1900. QDate rejects 31 February, so the raw fields print.
    QTest::newRow("13, HART 7, no calendar day")
        << reply(13, 0, 0, hex(TagDescriptorDate).left(18) + hex("1F 02 00")) << 7 << ok << 21
        << "tag [TT-101] descriptor [BOILER FEED] date none (31/2/1900)";
    QTest::newRow("13, truncated") << reply(13, 0, 0, hex(TagDescriptorDate).left(20)) << 5 << shortReply << 21 << "";
    // Command 18's reply is decoded the same way as command 13's.
    QTest::newRow("18, the echo") << reply(18, 0, 0, hex(TagDescriptorDate)) << 5 << ok << 21
                                  << "tag [TT-101] descriptor [BOILER FEED] date 2024-11-14";

    // Serial 01 E2 40 is 123456, and the unit is 0C. The upper limit 41 20 00 00 (10) comes before
    // the lower C1 20 00 00 (-10), though the rendering prints the lower first; 3F 00 00 00 is the
    // 0.5 span.
    QTest::newRow("14") << reply(14, 0, 0, hex("01 E2 40 0C 41 20 00 00 C1 20 00 00 3F 00 00 00")) << 5 << ok << 16
                        << "serial 123456 unit 12 limits -10 .. 10 span 0.5";
    QTest::newRow("14, truncated") << reply(14, 0, 0, hex("01 E2 40 0C 41 20 00 00 C1 20 00 00 3F 00 00")) << 7
                                   << shortReply << 16 << "";

    // Alarm 00, transfer function 00, unit 0C, upper range 100 before lower 0, damping 1, write
    // protect 00, distributor FA. Without an eighteenth byte the channel flags stay absent.
    QTest::newRow("15, HART 5") << reply(15, 0, 0, hex("00 00 0C 42 C8 00 00 00 00 00 00 3F 80 00 00 00 FA")) << 5
                                << ok << 17
                                << "alarm high, linear, unit 12, range 0 .. 100, damping 1 s, not write-protected, "
                                   "distributor 250, flags -";
    // The eighteenth byte, 01, fills the analog channel flags; 43 16 00 00 is 150 and C2 20 00 00
    // is -40.
    QTest::newRow("15, HART 7") << reply(15, 0, 0, hex("01 01 20 43 16 00 00 C2 20 00 00 40 00 00 00 01 26 01")) << 7
                                << ok << 17
                                << "alarm low, square root, unit 32, range -40 .. 150, damping 2 s, write-protected, "
                                   "distributor 38, flags 1";
    QTest::newRow("15, truncated") << reply(15, 0, 0, hex("00 00 0C 42 C8 00 00 00 00 00 00 3F 80 00 00 00")) << 7
                                   << shortReply << 17 << "";

    // Three bytes form one unsigned number: 00 30 39 is 12345, and FF FF FF is the largest,
    // 16777215.
    QTest::newRow("16") << reply(16, 0, 0, hex("00 30 39")) << 5 << ok << 3 << "final assembly 12345";
    QTest::newRow("16, HART 7, largest") << reply(16, 0, 0, hex("FF FF FF")) << 7 << ok << 3 << "final assembly 16777215";
    QTest::newRow("16, truncated") << reply(16, 0, 0, hex("00 30")) << 5 << shortReply << 3 << "";

    // Trailing NUL bytes are stripped, and the ü byte appears in the text.
    QTest::newRow("20, NUL padding") << reply(20, 0, 0, longTagNul()) << 7 << ok << 32
                                     << QString::fromUtf8("long tag [FT-2001 Zürich]");
    // Trailing blanks are stripped as well; the blank inside PT 7 stays.
    QTest::newRow("20, HART 6, blank padding") << reply(20, 0, 0, QByteArray("PT 7").leftJustified(32, ' ')) << 6 << ok
                                               << 32 << "long tag [PT 7]";
    QTest::newRow("20, truncated") << reply(20, 0, 0, longTagNul().left(31)) << 7 << shortReply << 32 << "";
    // Command 22's reply is decoded the same way as command 20's.
    QTest::newRow("22, the echo") << reply(22, 0, 0, longTagNul()) << 7 << ok << 32
                                  << QString::fromUtf8("long tag [FT-2001 Zürich]");

    // At HART 5 only 6 bytes are required, all nine count as device-specific, and the named fields
    // stay absent.
    QTest::newRow("48, HART 5: all device-specific")
        << reply(48, 0, 0x10, hex("01 00 00 00 00 80 05 00 41")) << 5 << ok << 6
        << "9 bytes, specific 01 00 00 00 00 80 05 00 41, extended -, mode -, std0 -, std1 -, bits []";
    // At HART 7 the same nine bytes split into six device-specific bytes, then extended status 05,
    // mode 00 and standardized status 0 of 41. Standardized status 1 would need a tenth byte, so
    // it stays absent.
    QTest::newRow("48, HART 7")
        << reply(48, 0, 0x10, hex("01 00 00 00 00 80 05 00 41")) << 7 << ok << 9
        << "9 bytes, specific 01 00 00 00 00 80, extended 5, mode 0, std0 65, std1 -, "
           "bits [critical_power_failure,maintenance_required,electronic_defect,simulation_active]";
    // 14 bytes at revision 6: extended 3A, mode 00, std0 81, std1 02. Only two bits get names; the
    // rest stay unnamed at this revision.
    QTest::newRow("48, HART 6 leaves HART 7's bits unnamed")
        << reply(48, 0, 0, hex("00 00 00 00 00 00 3A 00 81 02 00 00 00 00")) << 6 << ok << 6
        << "14 bytes, specific 00 00 00 00 00 00, extended 58, mode 0, std0 129, std1 2, "
           "bits [device_variable_alert,simulation_active]";
    // 6 + 3 + 5 + 13 = 27 payload bytes, of which 25 are kept. The eleven kept bytes past the
    // fourteenth are rendered after the first six as device-specific.
    QTest::newRow("48, HART 7, 25 bytes kept of 27")
        << reply(48, 0, 0, QByteArray(6, '\0') + hex("20 00 80") + QByteArray(5, '\0') + QByteArray(13, '\x11')) << 7
        << ok << 9
        << "25 bytes, specific 00 00 00 00 00 00 11 11 11 11 11 11 11 11 11 11 11, extended 32, mode 0, std0 128, "
           "std1 0, bits [function_check,device_configuration_locked]";
    // Eight bytes miss the ninth that HART 7 needs; the HART 5 row misses the sixth.
    QTest::newRow("48, HART 7 truncated") << reply(48, 0, 0, hex("01 00 00 00 00 80 05 00")) << 7 << shortReply << 9 << "";
    QTest::newRow("48, HART 5 truncated") << reply(48, 0, 0, hex("01 00 00 00 00")) << 5 << shortReply << 6 << "";

    // An error response code gives CommandError and no value, with or without a payload; needed
    // still reports the command's full size.
    QTest::newRow("15, command not implemented") << reply(15, 64, 0, {}) << 5 << HartReplyProblem::CommandError << 17 << "";
    QTest::newRow("20, error even with data") << reply(20, 16, 0, longTagNul()) << 7 << HartReplyProblem::CommandError
                                              << 32 << "";
    // Code 0x88 has the top bit set, so it is reported as CommunicationError rather than a command
    // error.
    QTest::newRow("1, communication error") << reply(1, 0x88, 0, {}) << 5 << HartReplyProblem::CommunicationError << 5
                                            << "";
    // With no status byte the problem is NoStatus, even though the response code is 0.
    QTest::newRow("13, no status bytes") << replyWithoutStatus(13, 0) << 5 << HartReplyProblem::NoStatus << 21 << "";
}

void TestUniversalReplies::decode()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, revision);
    QFETCH(HartReplyProblem, problem);
    QFETCH(int, needed);
    QFETCH(QString, value);

    // The whole frame must be found first. Its data starts at the response code, as the
    // responseCode check below shows.
    const std::optional<kr::HartReplyFrame> f = kr::findCompleteReplyFrame(frame);
    QVERIFY(f);
    QVERIFY(kr::isDecodedUniversalCommand(f->command));
    const kr::HartUniversalReply r = kr::decodeUniversalReply(f->command, f->data, revision);
    QVERIFY(r.known);
    QCOMPARE(r.problem, problem);
    QCOMPARE(r.neededSize, needed);
    // A value exists exactly when readable() is true, and the rendered column is empty exactly
    // when there is no value.
    QCOMPARE(r.value.has_value(), r.readable());
    QCOMPARE(r.value.has_value(), !value.isEmpty());
    if (f->data.size() >= 1)
        QCOMPARE(r.responseCode, std::uint8_t(f->data[0]));
    // payloadSize is checked only for short replies, where it counts the bytes after the status
    // that the reply actually held.
    if (problem == HartReplyProblem::TooShort)
        QCOMPARE(r.payloadSize, int(f->payload().size()));
    if (r.value)
        QCOMPARE(render(*r.value), value);
}

void TestUniversalReplies::statusBitsTravelWithTheReply_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusKeys");
    QTest::addColumn<QString>("responseKey");

    // Each bit alone, then all eight with warning code 8; the rows for codes 32 and 0xC2 check
    // only the response key.
    QTest::newRow("none") << 0 << 0x00 << "" << "success";
    QTest::newRow("0x01") << 0 << 0x01 << "primary_variable_out_of_limits" << "success";
    QTest::newRow("0x02") << 0 << 0x02 << "non_primary_variable_out_of_limits" << "success";
    QTest::newRow("0x04") << 0 << 0x04 << "loop_current_saturated" << "success";
    QTest::newRow("0x08") << 0 << 0x08 << "loop_current_fixed" << "success";
    QTest::newRow("0x10") << 0 << 0x10 << "more_status_available" << "success";
    QTest::newRow("0x20") << 0 << 0x20 << "cold_start" << "success";
    QTest::newRow("0x40") << 0 << 0x40 << "configuration_changed" << "success";
    QTest::newRow("0x80") << 0 << 0x80 << "device_malfunction" << "success";
    // set() lists the bits from 0x80 down to 0x01.
    QTest::newRow("all, with a warning")
        << 8 << 0xFF
        << "device_malfunction,configuration_changed,cold_start,more_status_available,loop_current_fixed,"
           "loop_current_saturated,non_primary_variable_out_of_limits,primary_variable_out_of_limits"
        << "update_failure";
    QTest::newRow("busy") << 32 << 0x00 << "" << "busy";
    QTest::newRow("communication error") << 0xC2 << 0x00 << "" << "communication_error";
}

void TestUniversalReplies::statusBitsTravelWithTheReply()
{
    QFETCH(int, code);
    QFETCH(int, status);
    QFETCH(QString, statusKeys);
    QFETCH(QString, responseKey);
    const std::optional<kr::HartReplyFrame> f = kr::findCompleteReplyFrame(reply(1, code, status, hex("0C 42 CB 00 00")));
    QVERIFY(f);
    const kr::HartDecoded<kr::HartPrimaryVariable> r = kr::decodeCommand1Reply(f->data);
    QCOMPARE(int(r.deviceStatus), status);
    QCOMPARE(keys(r.status().set()), statusKeys);
    for (const kr::HartBitName &b : r.status().set())
        QVERIFY(r.status().has(kr::HartDeviceStatusBit(b.mask)));
    QCOMPARE(kr::describeResponseCode(r.responseCode, f->command).key, responseKey);
    // Among these rows, only success (0) and warning 8 carry a value; busy and communication error
    // leave it empty.
    QCOMPARE(r.value.has_value(), code == 0 || code == 8);
}

void TestUniversalReplies::problemsAreWorded()
{
    // Finds the frame, decodes it at the given revision and returns the text describeReplyProblem
    // gives for that command.
    const auto check = [](const QByteArray &frame, int revision) {
        const std::optional<kr::HartReplyFrame> f = kr::findCompleteReplyFrame(frame);
        return kr::describeReplyProblem(kr::decodeUniversalReply(f->command, f->data, revision), f->command);
    };
    // 3 data bytes against 17 needed: the short-reply text quotes both counts.
    QCOMPARE(check(reply(15, 0, 0, hex("00 00 0C")), 5),
             QStringLiteral("command 15 (read device information): the reply holds 3 data bytes after the status, 17 needed"));
    QCOMPARE(check(reply(22, 7, 0, {}), 7),
             QStringLiteral("command 22 (write long tag): the instrument answered in write-protect mode (response code 7)"));
    QCOMPARE(check(reply(18, 9, 0, {}), 7),
             QStringLiteral("command 18 (write tag, descriptor, date): the instrument answered invalid date code "
                            "(response code 9)"));
    // 0x90 is a communication error; the text names its kind and prints the code in decimal, 144.
    QCOMPARE(check(reply(1, 0x90, 0, {}), 5),
             QStringLiteral("command 1 (read primary variable): the instrument answered communication error: "
                            "framing error (response code 144)"));
    // A reply with no problem gives an empty string.
    QCOMPARE(check(reply(16, 0, 0, hex("00 30 39")), 5), QString());
}

// Builds main with a QCoreApplication and no GUI; the .moc include supplies the meta-object code
// for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestUniversalReplies)
#include "test_hart_universal_replies.moc"
