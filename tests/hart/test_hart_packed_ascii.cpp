// HART's packed ASCII and the texts written with commands 17, 18 and 22:
// encoding checked against bytes worked out by hand, decoding of every
// six-bit value, the round trip, the refusals (naming the character or the
// length), and the write commands' data read back by their echo decoders.
#include "harttextcommands.h"
#include "packedascii.h"

#include <QtTest>

using Kind = kr::HartTextProblem::Kind;
// Registers Kind with Qt's meta-type system so it can be a test-data column fetched by QFETCH.
Q_DECLARE_METATYPE(Kind)

namespace {

// fromHex skips the blanks between byte pairs, so the expected bytes can be written spaced.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Response code and device status of a successful reply in front of the data.
QByteArray echoed(const QByteArray &payload)
{
    // The two bytes go in front so that the decoders find the data where a device reply puts it.
    return QByteArray(2, '\0') + payload;
}

} // namespace

// These slots test the packed-ASCII codec, then the write-data builders and reply decoders for
// commands 17, 18 and 22.
class TestPackedAscii : public QObject {
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void everySixBitValueDecodes();
    void roundTrip_data();
    void roundTrip();
    void partialGroupsAreIgnored();
    void refusals_data();
    void refusals();
    void refusalsAreWorded();
    void writeData_data();
    void writeData();
    void writeRefusals_data();
    void writeRefusals();
};

void TestPackedAscii::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fieldBytes");
    QTest::addColumn<QByteArray>("expected");

    // "TT-1": 010100 010100 101101 110001 = 51 4B 71; "01" and two blanks: C3 18 20.
    QTest::newRow("tag") << "TT-101" << 6 << hex("51 4B 71 C3 18 20");
    // '@' is 0 and '?' is 63, the lowest and highest six-bit values; '_' is 31 and the blank is
    // 32.
    QTest::newRow("the ends of the range") << "@AZ_ ?09" << 6 << hex("00 16 9F 83 FC 39");
    // An empty text is padded with blanks, each 100000, so every three-byte group is 82 08 20.
    QTest::newRow("empty: all blanks") << "" << 6 << hex("82 08 20 82 08 20");
    // A 12-byte field holds 16 characters, so the 11 letters and blank are followed by five
    // blanks.
    QTest::newRow("descriptor") << "BOILER FEED" << 12 << hex("08 F2 4C 15 28 06 14 51 20 82 08 20");
    // A 24-byte field holds 32 characters.
    QTest::newRow("message") << "HELLO WORLD 123" << 24
                             << hex("20 53 0C 3E 05 CF 48 C1 20 C7 2C E0 82 08 20 82 08 20 82 08 20 82 08 20");
    QTest::newRow("exactly full") << "ABCDEFGH" << 6 << hex("04 20 C4 14 61 C8");
}

void TestPackedAscii::encode()
{
    QFETCH(QString, text);
    QFETCH(int, fieldBytes);
    QFETCH(QByteArray, expected);
    // fieldBytes sets the output length, and a shorter text is padded to it.
    const kr::PackedAsciiEncoding e = kr::encodePackedAscii(text, fieldBytes);
    QVERIFY(e.problem.ok());
    QCOMPARE(e.bytes.toHex(' '), expected.toHex(' '));
    // packedAsciiText decodes and drops the trailing padding, so it gives back the text as
    // written.
    QCOMPARE(kr::packedAsciiText(expected), text);
}

void TestPackedAscii::everySixBitValueDecodes()
{
    // The 64 values 0..63, four to a group of three bytes.
    QByteArray bytes;
    // Each pass packs v to v+3 into one 24-bit word, six bits each, and appends its three bytes
    // high byte first.
    for (int v = 0; v < 64; v += 4) {
        const std::uint32_t bits = std::uint32_t(v) << 18 | std::uint32_t(v + 1) << 12 | std::uint32_t(v + 2) << 6 | (v + 3);
        bytes.append(char(bits >> 16)).append(char(bits >> 8)).append(char(bits));
    }
    const QString text = kr::decodePackedAscii(bytes);
    QCOMPARE(text.size(), 64);
    for (int v = 0; v < 64; ++v) {
        const char16_t c = text[v].unicode();
        // Decoding sets bit 6 again for values below 32, so 1 becomes 'A' (0x41), while 33 stays
        // '!' (0x21).
        QCOMPARE(int(c), v < 32 ? 0x40 + v : v); // 0 is "@", 32 the blank
    }
}

void TestPackedAscii::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fieldBytes");

    // 0x20 to 0x5F is the whole carried set: 64 characters that fill 48 bytes exactly.
    QString everyCharacter;
    for (char16_t c = 0x20; c <= 0x5F; ++c)
        everyCharacter.append(QChar(c));
    QTest::newRow("every character, 64 in 48 bytes") << everyCharacter << 48;
    QTest::newRow("blanks inside are kept") << "A  B" << 6;
    // Four characters fill 3 bytes exactly, so nothing is padded.
    QTest::newRow("leading blanks are kept") << "   X" << 3;
    QTest::newRow("one character in a message") << "Z" << 24;
}

void TestPackedAscii::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, fieldBytes);
    const kr::PackedAsciiEncoding e = kr::encodePackedAscii(text, fieldBytes);
    QVERIFY(e.problem.ok());
    QCOMPARE(int(e.bytes.size()), fieldBytes);
    const QString decoded = kr::decodePackedAscii(e.bytes);
    // decodePackedAscii returns every character of the field, padding included, so the text is
    // compared after padding it to packedAsciiLength(fieldBytes).
    QCOMPARE(decoded, text.leftJustified(kr::packedAsciiLength(fieldBytes), QLatin1Char(' ')));
    // Trailing blanks are dropped, but leading and inner blanks stay.
    QCOMPARE(kr::packedAsciiText(e.bytes), text);
}

void TestPackedAscii::partialGroupsAreIgnored()
{
    // Two full groups, then two bytes of a third.
    const QByteArray bytes = hex("51 4B 71 C3 18 20 04 20");
    // Only whole three-byte groups decode, so 8 bytes give 2 groups and 8 characters, and 2 bytes
    // give none.
    for (int n = 0; n <= bytes.size(); ++n)
        QCOMPARE(int(kr::decodePackedAscii(bytes.left(n)).size()), n / 3 * 4);
    QCOMPARE(kr::decodePackedAscii(bytes), QStringLiteral("TT-101  "));
}

void TestPackedAscii::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxCharacters");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("position");
    QTest::addColumn<uint>("character");
    QTest::addColumn<int>("length");

    // Positions here count from 0, while the worded message counts from 1.
    QTest::newRow("small letter") << "tt-101" << 8 << Kind::CharacterNotCarried << 0 << uint('t') << 0;
    // 0x60 and 0x1F fall just outside the carried range 0x20 to 0x5F.
    QTest::newRow("grave accent, just past the range") << "ABC`" << 8 << Kind::CharacterNotCarried << 3 << 0x60u << 0;
    QTest::newRow("unit separator, just below it") << "AB\x1F" << 8 << Kind::CharacterNotCarried << 2 << 0x1Fu << 0;
    QTest::newRow("tab") << "A\tB" << 8 << Kind::CharacterNotCarried << 1 << 0x09u << 0;
    QTest::newRow("umlaut") << QString::fromUtf8("MA\u00C4") << 8 << Kind::CharacterNotCarried << 2 << 0xC4u << 0;
    // Positions count characters: the emoji is one, though two UTF-16 units.
    QTest::newRow("after an emoji") << QString::fromUtf8("\U0001F600a") << 8 << Kind::CharacterNotCarried << 0
                                    << 0x1F600u << 0;
    // A surrogate without its pair is reported as U+FFFD.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << 8 << Kind::CharacterNotCarried << 0 << 0xFFFDu << 0;
    // A too-long refusal leaves position at -1 and character at 0 and reports the length instead.
    QTest::newRow("nine for a tag") << "TAG-12345" << 8 << Kind::TooLong << -1 << 0u << 9;
    // Characters are checked before length, so a ten-character text with a small letter is refused
    // for the letter.
    QTest::newRow("the character before the length") << "abcdefghij" << 8 << Kind::CharacterNotCarried << 0
                                                     << uint('a') << 0;
    // A text that fits reports kind None, position -1, character 0 and length 0.
    QTest::newRow("eight fit") << "TAG-1234" << 8 << Kind::None << -1 << 0u << 0;
}

void TestPackedAscii::refusals()
{
    QFETCH(QString, text);
    QFETCH(int, maxCharacters);
    QFETCH(Kind, kind);
    QFETCH(int, position);
    QFETCH(uint, character);
    QFETCH(int, length);
    const kr::HartTextProblem p = kr::checkPackedAscii(text, maxCharacters);
    QCOMPARE(p.kind, kind);
    QCOMPARE(p.position, position);
    QCOMPARE(uint(p.character), character);
    QCOMPARE(p.length, length);
    // maxCharacters / 4 * 3 turns characters into field bytes, so 8 becomes 6. Encoding refuses
    // the same texts, and a refusal gives no bytes.
    const kr::PackedAsciiEncoding e = kr::encodePackedAscii(text, maxCharacters / 4 * 3);
    QCOMPARE(e.problem.kind, kind);
    QCOMPARE(e.bytes.isEmpty(), kind != Kind::None);
}

void TestPackedAscii::refusalsAreWorded()
{
    // The worded message counts from 1: 'a' at index 1 is position 2.
    QCOMPARE(kr::describeTextProblem(kr::checkPackedAscii(QStringLiteral("Tag"), 8), QStringLiteral("tag")),
             QStringLiteral("the tag cannot carry the character \"a\" (U+0061) at position 2"));
    // A control character is named only by its code point, with no quoted character.
    QCOMPARE(kr::describeTextProblem(kr::checkPackedAscii(QStringLiteral("A\tB"), 8), QStringLiteral("tag")),
             QStringLiteral("the tag cannot carry the character (U+0009) at position 2"));
    QCOMPARE(kr::describeTextProblem(kr::checkPackedAscii(QString(33, QLatin1Char('X')), 32), QStringLiteral("message")),
             QStringLiteral("the message has 33 characters, it takes at most 32"));
    // A text with no problem gives an empty string.
    QCOMPARE(kr::describeTextProblem(kr::checkPackedAscii(QStringLiteral("OK"), 8), QStringLiteral("tag")), QString());
}

void TestPackedAscii::writeData_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("texts"); // message; tag, descriptor; long tag
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QByteArray>("expected");

    // Command 17's data is the message alone, 24 bytes.
    QTest::newRow("17") << 17 << QStringList{"HELLO WORLD 123"} << QDate()
                        << hex("20 53 0C 3E 05 CF 48 C1 20 C7 2C E0 82 08 20 82 08 20 82 08 20 82 08 20");
    // Command 18's data is the 6-byte tag, the 12-byte descriptor, then three date bytes: day,
    // month and the year less 1900.
    QTest::newRow("18") << 18 << QStringList{"TT-101", "BOILER FEED"} << QDate(2024, 11, 14)
                        << hex("51 4B 71 C3 18 20 08 F2 4C 15 28 06 14 51 20 82 08 20 0E 0B 7C");
    QTest::newRow("18, first year") << 18 << QStringList{"", ""} << QDate(1900, 1, 1)
                                              << hex("82 08 20 82 08 20") + hex("82 08 20").repeated(4) + hex("01 01 00");
    // The year byte reaches FF at the last accepted year, so that byte bounds the date range.
    QTest::newRow("18, last year") << 18 << QStringList{"", ""} << QDate(2155, 12, 31)
                                   << hex("82 08 20").repeated(6) + hex("1F 0C FF");
    // Command 22 takes the long tag as Latin-1, one byte per character, padded with NUL to 32
    // bytes; 14 characters leave 18 NULs.
    QTest::newRow("22, Latin-1 padded with NUL")
        << 22 << QStringList{QString::fromUtf8("FT-2001 Zürich")} << QDate()
        << QByteArray("FT-2001 Z\xFCrich") + QByteArray(18, '\0');
    // 0xFF, the last Latin-1 character, is still accepted.
    QTest::newRow("22, full") << 22 << QStringList{QString(32, QChar(0xFF))} << QDate() << QByteArray(32, char(0xFF));
}

void TestPackedAscii::writeData()
{
    QFETCH(int, command);
    QFETCH(QStringList, texts);
    QFETCH(QDate, date);
    QFETCH(QByteArray, expected);
    if (command == 17) {
        const kr::HartWriteData w = kr::command17Data(texts[0]);
        QVERIFY2(w.ok(), qPrintable(w.message()));
        QCOMPARE(w.data.toHex(' '), expected.toHex(' '));
        // The decoder reads the data behind the success prefix and must return the same message.
        QCOMPARE(kr::decodeCommand17Reply(echoed(w.data)).value.value().text, texts[0]);
    } else if (command == 18) {
        const kr::HartWriteData w = kr::command18Data(texts[0], texts[1], date);
        QVERIFY2(w.ok(), qPrintable(w.message()));
        QCOMPARE(w.data.toHex(' '), expected.toHex(' '));
        const kr::HartTagDescriptorDate back = kr::decodeCommand18Reply(echoed(w.data)).value.value();
        QCOMPARE(back.tag, texts[0]);
        QCOMPARE(back.descriptor, texts[1]);
        // The decoded date is compared through date(), so only the calendar day counts.
        QCOMPARE(back.date.date(), date);
    } else {
        const kr::HartWriteData w = kr::command22Data(texts[0]);
        QVERIFY2(w.ok(), qPrintable(w.message()));
        QCOMPARE(w.data.toHex(' '), expected.toHex(' '));
        QCOMPARE(kr::decodeCommand22Reply(echoed(w.data)).value.value().text, texts[0]);
    }
}

void TestPackedAscii::writeRefusals_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    // A valid date is used so that only the text fields can be refused.
    const QDate today(2024, 11, 14);
    QTest::newRow("17, 33 characters") << 17 << QStringList{QString(33, QLatin1Char('M'))} << QDate() << "message"
                                       << "the message has 33 characters, it takes at most 32";
    QTest::newRow("17, small letters") << 17 << QStringList{"Hello"} << QDate() << "message"
                                       << "the message cannot carry the character \"e\" (U+0065) at position 2";
    QTest::newRow("18, tag") << 18 << QStringList{"pt-1", "OK"} << today << "tag"
                             << "the tag cannot carry the character \"p\" (U+0070) at position 1";
    // The descriptor takes 16 characters, which is 12 bytes.
    QTest::newRow("18, descriptor too long") << 18 << QStringList{"PT-1", "SEVENTEEN CHARS.."} << today << "descriptor"
                                             << "the descriptor has 17 characters, it takes at most 16";
    QTest::newRow("18, before 1900") << 18 << QStringList{"PT-1", "OK"} << QDate(1899, 12, 31) << "date"
                                     << "the date must be a calendar day from 1900-01-01 to 2155-12-31";
    QTest::newRow("18, after 2155") << 18 << QStringList{"PT-1", "OK"} << QDate(2156, 1, 1) << "date"
                                    << "the date must be a calendar day from 1900-01-01 to 2155-12-31";
    // An invalid QDate gets the same refusal as an out-of-range date.
    QTest::newRow("18, no date") << 18 << QStringList{"PT-1", "OK"} << QDate() << "date"
                                 << "the date must be a calendar day from 1900-01-01 to 2155-12-31";
    QTest::newRow("22, euro sign") << 22 << QStringList{QString::fromUtf8("COST €")} << QDate() << "long tag"
                                   << QString::fromUtf8("the long tag cannot carry the character \"€\" (U+20AC) at position 6");
    QTest::newRow("22, control character") << 22 << QStringList{QStringLiteral("A\x01")} << QDate() << "long tag"
                                           << "the long tag cannot carry the character (U+0001) at position 2";
    // NUL is refused like the other control characters, even though it is the padding byte.
    QTest::newRow("22, NUL would end it early") << 22 << QStringList{QString(QChar(0))} << QDate() << "long tag"
                                                << "the long tag cannot carry the character (U+0000) at position 1";
    QTest::newRow("22, 33 characters") << 22 << QStringList{QString(33, QLatin1Char('t'))} << QDate() << "long tag"
                                       << "the long tag has 33 characters, it takes at most 32";
}

void TestPackedAscii::writeRefusals()
{
    QFETCH(int, command);
    QFETCH(QStringList, texts);
    QFETCH(QDate, date);
    QFETCH(QString, field);
    QFETCH(QString, message);
    // Any command number other than 17 or 18 goes to command 22.
    const kr::HartWriteData w = command == 17 ? kr::command17Data(texts[0])
        : command == 18                       ? kr::command18Data(texts[0], texts[1], date)
                                              : kr::command22Data(texts[0]);
    QVERIFY(!w.ok());
    // A refusal carries no data, and field names the text that was refused.
    QVERIFY(w.data.isEmpty());
    QCOMPARE(w.field, field);
    QCOMPARE(w.message(), message);
}

QTEST_GUILESS_MAIN(TestPackedAscii)
#include "test_hart_packed_ascii.moc"
