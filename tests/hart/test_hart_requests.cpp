// HART request frames: command 0, command 3, any command with data and typed
// frames, byte for byte; the preamble counts that fit the frame buffer; which
// commands need HART 6.
#include "hartcommands.h"
#include "hartrequests.h"
#include "typedframe.h"

#include <QtTest>

using kr::HartIdentity;
using Outcome = kr::TypedFrameCut::Outcome;

namespace {

// Turns hex text into bytes. QByteArray::fromHex skips characters that are not hex digits, so the
// expected frames below can be spaced into fields (header, preambles, delimiter, address, command,
// byte count, checksum) purely for reading.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Builds n preamble bytes of 0xFF, the same filler that the expected frames spell out as FF runs.
QByteArray ff(int n)
{
    return QByteArray(n, char(0xFF));
}

// Fills the three identity fields that the request builders put into a long address; any other
// HartIdentity fields keep their defaults, as in the not-yet-identified row, which passes
// HartIdentity{}.
HartIdentity identity(std::uint8_t manufacturer, std::uint8_t type, std::uint8_t id0, std::uint8_t id1, std::uint8_t id2)
{
    HartIdentity i;
    i.manufacturerId = manufacturer;
    i.deviceType = type;
    i.deviceId = {id0, id1, id2};
    return i;
}

} // namespace

// Registers the two types so that QTest::addColumn and QFETCH can carry them as column values.
Q_DECLARE_METATYPE(kr::HartIdentity)
Q_DECLARE_METATYPE(Outcome)

class TestRequests : public QObject {
    Q_OBJECT
private slots:
    // Each _data slot fills a table, and QtTest feeds its rows, one run per row, to the slot of
    // the same name without the suffix.
    void command0_data();
    void command0();
    void command3_data();
    void command3();
    void anyCommand_data();
    void anyCommand();
    void anyCommandDataLimit();
    void hart6Commands_data();
    void hart6Commands();
    void typedText_data();
    void typedText();
    void typedFrame_data();
    void typedFrame();
    void preambleRange_data();
    void preambleRange();
    void preambleRangeMessageNamesTheRange();
};

void TestRequests::command0_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("preambles");
    QTest::addColumn<QByteArray>("expected");

    // The frame ends with delimiter 02, address 80, command 00, byte count 00 and the XOR checksum
    // 02 ^ 80 = 82. This row is 15 bytes long with 6 preambles, so Command0Overhead is 9.
    QTest::newRow("defaults") << 0 << 0 << 6 << hex("006655 01 FFFFFFFFFFFF 02 80 00 00 82");
    // Mode 1 clears the 0x80 address bit that marks the primary master, and the checksum loses the
    // same bit: 02 ^ 00 = 02.
    QTest::newRow("backup master") << 0 << 1 << 6 << hex("006655 01 FFFFFFFFFFFF 02 00 00 00 02");
    // Row names count channels from 1 and the argument from 0: No.32 passes 31, and the frame's
    // first byte is 1F.
    QTest::newRow("No.32, N=5") << 31 << 0 << 5 << hex("1F6655 01 FFFFFFFFFF 02 80 00 00 82");
    QTest::newRow("N=0") << 0 << 0 << 0 << hex("006655 01 02 80 00 00 82");
    // Channel -1 lands as FF in the first byte, and mode -1 builds the same address as the backup
    // master.
    QTest::newRow("nothing selected") << -1 << -1 << 1 << hex("FF6655 01 FF 02 00 00 00 02");
}

void TestRequests::command0()
{
    QFETCH(int, channel);
    QFETCH(int, mode);
    QFETCH(int, preambles);
    QFETCH(QByteArray, expected);
    const QByteArray frame = kr::command0Request(channel, mode, preambles);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    // Ties Command0Overhead to the real frame length on every row; the preamble-range checks
    // further down rely on that overhead.
    QCOMPARE(frame.size(), preambles + kr::Command0Overhead);
}

void TestRequests::command3_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("mode");
    QTest::addColumn<kr::HartIdentity>("id");
    QTest::addColumn<int>("preambles");
    QTest::addColumn<QByteArray>("expected");

    const HartIdentity known = identity(0x26, 0x06, 0x12, 0x34, 0x56);
    // After the header and preambles come delimiter 82, address A6 (0x26 plus master bit 0x80),
    // type 06, ID 12 34 56, command 03 and byte count 00. The checksum is 82^A6^06^12^34^56^03 =
    // 51. The frame is 18 bytes with 5 preambles, so Command3Overhead is 13.
    QTest::newRow("identified, master") << 2 << 0 << known << 5
                                        << hex("026655 01 FFFFFFFFFF 82 A6 06 123456 03 00 51");
    // Only the master bit changes, so the checksum moves from 51 to D1.
    QTest::newRow("identified, backup") << 2 << 1 << known << 5
                                        << hex("026655 01 FFFFFFFFFF 82 26 06 123456 03 00 D1");
    // An empty identity puts zeros into manufacturer, type and ID, so the address keeps only the
    // master bit, 80.
    QTest::newRow("not yet identified") << 0 << 0 << HartIdentity{} << 6
                                        << hex("006655 01 FFFFFFFFFFFF 82 80 00 000000 03 00 01");
    // Only the low six bits of the manufacturer ID go into the address: 0x9A
    // must not pose as the primary master, 0x5A must not set the burst bit.
    QTest::newRow("ID 0x9A, backup") << 0 << 1 << identity(0x9A, 0x01, 0, 0, 0x01) << 1
                                     << hex("006655 01 FF 82 1A 01 000001 03 00 9B");
    QTest::newRow("ID 0x9A, master") << 0 << 0 << identity(0x9A, 0x01, 0, 0, 0x01) << 1
                                     << hex("006655 01 FF 82 9A 01 000001 03 00 1B");
    // 0x5A keeps 0x1A after masking to six bits and then gains the master bit, so this frame
    // equals the 0x9A master row byte for byte.
    QTest::newRow("ID 0x5A, master") << 0 << 0 << identity(0x5A, 0x01, 0, 0, 0x01) << 1
                                     << hex("006655 01 FF 82 9A 01 000001 03 00 1B");
}

void TestRequests::command3()
{
    QFETCH(int, channel);
    QFETCH(int, mode);
    QFETCH(kr::HartIdentity, id);
    QFETCH(int, preambles);
    QFETCH(QByteArray, expected);
    const QByteArray frame = kr::command3Request(channel, mode, id, preambles);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    QCOMPARE(frame.size(), preambles + kr::Command3Overhead);
}

void TestRequests::anyCommand_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("mode");
    QTest::addColumn<kr::HartIdentity>("id");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("preambles");
    QTest::addColumn<QByteArray>("expected");

    const HartIdentity known = identity(0x26, 0x06, 0x12, 0x34, 0x56);
    // Checksums worked out by hand: the XOR from the delimiter to the last data byte.
    QTest::newRow("command 1, no data") << 0 << 0 << known << 1 << QByteArray() << 5
                                        << hex("006655 01 FFFFFFFFFF 82 A6 06 123456 01 00 53");
    // Checksum traced: 82^26^06^12^34^56 = D2, ^16 = C4, ^02 (the byte count) = C6, ^41 = 87, ^42
    // = C5.
    QTest::newRow("command 22 with two bytes, backup master, channel 3")
        << 2 << 1 << known << 22 << hex("4142") << 2 << hex("026655 01 FFFF 82 26 06 123456 16 02 41 42 C5");
    // With zero preambles the delimiter follows the header directly; 31 again gives 1F as the
    // first byte.
    QTest::newRow("command 48 with three bytes, ID 0x9A keeps six bits, no preambles")
        << 31 << 0 << identity(0x9A, 0x01, 0, 0, 0x01) << 48 << hex("010203") << 0
        << hex("1F6655 01 82 9A 01 000001 30 03 01 02 03 2B");
}

void TestRequests::anyCommand()
{
    QFETCH(int, channel);
    QFETCH(int, mode);
    QFETCH(kr::HartIdentity, id);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(int, preambles);
    QFETCH(QByteArray, expected);
    const QByteArray frame = kr::hartCommandRequest(channel, mode, id, std::uint8_t(command), data, preambles);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    // Across the rows, hartCommandOverhead grows with the data: 14 with no data, 16 with two
    // bytes, 17 with three. Commands 0 and 3 have fixed overheads instead.
    QCOMPARE(frame.size(), preambles + kr::hartCommandOverhead(int(data.size())));
}

void TestRequests::anyCommandDataLimit()
{
    const HartIdentity id = identity(0x26, 0x06, 0x12, 0x34, 0x56);
    // MaxHartRequestData bytes of 0x5A, the most the builder accepts; the byte-count check below
    // shows that this is 255.
    const QByteArray most(kr::MaxHartRequestData, char(0x5A));
    const QByteArray frame = kr::hartCommandRequest(0, 0, id, 17, most, 5);
    QCOMPARE(frame.size(), 5 + kr::hartCommandOverhead(kr::MaxHartRequestData));
    // Index 16 skips 4 header bytes, 5 preambles and 7 frame bytes (delimiter, five address bytes,
    // command) to reach the byte count.
    QCOMPARE(std::uint8_t(frame[4 + 5 + 7]), std::uint8_t(255)); // the byte count
    // 255 bytes of 0x5A cancel to 0x5A; the rest as in "command 1, no data" with 17 and 255.
    QCOMPARE(std::uint8_t(frame.back()), std::uint8_t(0x53 ^ 0x01 ^ 0x11 ^ 0xFF ^ 0x5A));
    // One byte over the limit yields an empty frame rather than a cut one, so an empty result is
    // how the builder refuses.
    QVERIFY(kr::hartCommandRequest(0, 0, id, 17, most + 'x', 5).isEmpty());
}

void TestRequests::hart6Commands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("needsHart6");
    // Commands that every revision serves.
    for (int c : {0, 1, 2, 3, 12, 13, 14, 15, 16, 17, 18, 48})
        QTest::addRow("command %d", c) << c << false;
    // Commands refused below HART 6.
    for (int c : {7, 8, 20, 22})
        QTest::addRow("command %d", c) << c << true;
}

void TestRequests::hart6Commands()
{
    QFETCH(int, command);
    QFETCH(bool, needsHart6);
    const auto c = std::uint8_t(command);
    QCOMPARE(kr::commandNeedsHart6(c), needsHart6);
    // Revision 5 refuses exactly the HART 6 commands and accepts all the others in the table.
    QCOMPARE(kr::commandAvailable(c, 5), !needsHart6);
    QVERIFY(kr::commandAvailable(c, 6));
    QVERIFY(kr::commandAvailable(c, 7));
    QVERIFY2(kr::commandAvailable(c, 0), "a revision not yet known refuses nothing");
    // The HART 5 refusal text is checked on every row, including commands that revision accepts;
    // it must still name the command and the HART 6 limit.
    const QString message = kr::commandUnavailableMessage(c, 5);
    QVERIFY2(message.contains(QLatin1String("not available before HART 6")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("command %1 (").arg(command)), qPrintable(message));
}

void TestRequests::typedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("conversionText");

    // Bytes rows: each byte is a pair of upper-case hex digits followed by a separator or the end
    // of the text. A lone trailing digit or trailing mark is left out. Reading stops after 15
    // bytes, so a sixteenth pair is never checked.
    QTest::newRow("02 80 00 00") << "02 80 00 00" << Outcome::Bytes << hex("02800000") << QString();
    QTest::newRow("hint example") << "76 89 FD AD" << Outcome::Bytes << hex("7689FDAD") << QString();
    QTest::newRow("dangling digit ignored") << "02 80 0" << Outcome::Bytes << hex("0280") << QString();
    QTest::newRow("last byte without blank") << "02 80" << Outcome::Bytes << hex("0280") << QString();
    QTest::newRow("after last byte untested") << "0A 0B," << Outcome::Bytes << hex("0A0B") << QString();
    QTest::newRow("one byte") << "AB" << Outcome::Bytes << hex("AB") << QString();
    QTest::newRow("sixteen bytes: first 15")
        << "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F" << Outcome::Bytes
        << hex("000102030405060708090A0B0C0D0E") << QString();
    QTest::newRow("sixteenth byte not even read")
        << "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E zz" << Outcome::Bytes
        << hex("000102030405060708090A0B0C0D0E") << QString();

    // NoSeparator rows: the text is too short, or its third character is not accepted as a
    // separator, even when it is - or a comma.
    QTest::newRow("no blanks") << "7689FDAD" << Outcome::NoSeparator << QByteArray() << QString();
    QTest::newRow("empty") << "" << Outcome::NoSeparator << QByteArray() << QString();
    QTest::newRow("one character") << "7" << Outcome::NoSeparator << QByteArray() << QString();
    QTest::newRow("sign as separator") << "12-34" << Outcome::NoSeparator << QByteArray() << QString();
    QTest::newRow("separator before digits") << "zz,zz" << Outcome::NoSeparator << QByteArray() << QString();

    // NotHex rows: a separator is found, but a pair holds a character other than 0-9 or A-F;
    // lower-case digits are refused.
    QTest::newRow("small letters") << "ff 01" << Outcome::NotHex << QByteArray() << QString();
    QTest::newRow("G as second digit") << "0G 01" << Outcome::NotHex << QByteArray() << QString();
    QTest::newRow("blank as first digit") << " 1 01" << Outcome::NotHex << QByteArray() << QString();
    QTest::newRow("bad last byte") << "01 0:" << Outcome::NotHex << QByteArray() << QString();

    // NotAnInteger rows: conversionText holds the single offending character, here the blank after
    // one digit.
    QTest::newRow("A 01") << "A 01" << Outcome::NotAnInteger << QByteArray() << " ";
    // The conversion stops the reading at once, ahead of an earlier bad mark.
    QTest::newRow("conversion after bad digit") << "zz 0," << Outcome::NotAnInteger << QByteArray() << ",";
    QTest::newRow("sign second") << "1- 01" << Outcome::NotAnInteger << QByteArray() << "-";
}

void TestRequests::typedText()
{
    QFETCH(QString, text);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, conversionText);
    const kr::TypedFrameCut cut = kr::cutTypedFrame(text);
    QCOMPARE(cut.outcome, outcome);
    QCOMPARE(cut.bytes.toHex(' '), bytes.toHex(' '));
    QCOMPARE(cut.conversionText, conversionText);
}

void TestRequests::typedFrame_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("preambles");
    QTest::addColumn<QByteArray>("expected");

    // The result is the preambles, then the typed bytes as given, then their XOR: 02^80^00^00 =
    // 82. No header bytes are added, unlike the command builders.
    QTest::newRow("02 80 00 00, N=5") << hex("02800000") << 5 << ff(5) + hex("02 80 00 00 82");
    // Checksum: 76^89 = FF, ^FD = 02, ^AD = AF.
    QTest::newRow("hint example, N=6") << hex("7689FDAD") << 6 << ff(6) + hex("76 89 FD AD AF");
    QTest::newRow("02 80, N=0") << hex("0280") << 0 << hex("02 80 82");
    QTest::newRow("one byte is its own checksum") << hex("5A") << 2 << ff(2) + hex("5A 5A");
}

void TestRequests::typedFrame()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, preambles);
    QFETCH(QByteArray, expected);
    QCOMPARE(kr::typedFrame(typed, preambles).toHex(' '), expected.toHex(' '));
}

void TestRequests::preambleRange_data()
{
    QTest::addColumn<qint64>("preambles");
    QTest::addColumn<int>("overhead");
    QTest::addColumn<bool>("fits");

    // Each fitting boundary plus its overhead gives 504: 495 + 9 for command 0 and 491 + 13 for
    // command 3. The typed boundaries 488 and 502 differ by 14, as the 15-byte and 1-byte frames
    // do.
    QTest::newRow("command 0, 0") << qint64(0) << kr::Command0Overhead << true;
    QTest::newRow("command 0, -1") << qint64(-1) << kr::Command0Overhead << false;
    QTest::newRow("command 0, 495 fills the buffer") << qint64(495) << kr::Command0Overhead << true;
    QTest::newRow("command 0, 496") << qint64(496) << kr::Command0Overhead << false;
    QTest::newRow("command 3, 491") << qint64(491) << kr::Command3Overhead << true;
    QTest::newRow("command 3, 492") << qint64(492) << kr::Command3Overhead << false;
    QTest::newRow("typed 15 bytes, 488") << qint64(488) << kr::typedFrameOverhead(15) << true;
    QTest::newRow("typed 15 bytes, 489") << qint64(489) << kr::typedFrameOverhead(15) << false;
    QTest::newRow("typed 1 byte, 502") << qint64(502) << kr::typedFrameOverhead(1) << true;
    // The lowest 32-bit value is refused just like -1.
    QTest::newRow("most negative") << qint64(-2147483648LL) << kr::Command0Overhead << false;
}

void TestRequests::preambleRange()
{
    QFETCH(qint64, preambles);
    QFETCH(int, overhead);
    QFETCH(bool, fits);
    QCOMPARE(kr::preamblesFit(preambles, overhead), fits);
}

void TestRequests::preambleRangeMessageNamesTheRange()
{
    // The message quotes the refused count and the allowed range, which shrinks as the overhead
    // grows: 0 to 495 for command 0, 0 to 491 for command 3.
    const QString text = kr::preambleRangeMessage(600, kr::Command0Overhead);
    QVERIFY2(text.contains(QLatin1String("600")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("0 to 495")), qPrintable(text));
    QVERIFY2(kr::preambleRangeMessage(-1, kr::Command3Overhead).contains(QLatin1String("0 to 491")), "command 3");
}

// Builds main with a QCoreApplication and no GUI; the .moc include supplies the meta-object code
// that Q_OBJECT needs for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRequests)
#include "test_hart_requests.moc"
