// Finding a complete HART reply frame in the bytes that have arrived so far
// (findCompleteReplyFrame), taking one apart at a given preamble
// (replyFrameAt), and naming the bits of the device status and of a
// communication-error response code, and every response code's class and
// names. Every frame case is also cut at every length: no frame is reported
// before its last byte has arrived, and from then on the same one is.
#include "hartadditionalstatus.h"
#include "hartreplyframe.h"
#include "hartstatus.h"

#include <QtTest>

namespace {

// fromHex skips the spaces, so byte strings can be written spaced.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Preambles, the frame and its checksum (XOR from the delimiter on).
QByteArray framed(int preambles, const QByteArray &frame)
{
    // XORs every byte from the delimiter through the last data byte; for example, 06 00 30 02 40
    // 00 gives 0x74 for NotImplemented. Appending it makes the XOR from delimiter to checksum
    // zero.
    std::uint8_t x = 0;
    for (char c : frame)
        x ^= std::uint8_t(c);
    // Preambles go in front and are left out of the checksum.
    return QByteArray(preambles, char(0xFF)) + frame + char(x);
}

// Command 0 from channel 1's simulated instrument, and command 3 from a
// long-addressed one.
const QByteArray Command0 = framed(5, hex("06 80 00 0E 00 00 FE 26 06 05 05 01 01 08 00 12 45 11"));
// Delimiter 0x86 has the 0x80 bit set, so five address bytes (A6 06 12 45 11) come before command
// 03 and byte count 0x1A.
const QByteArray Command3 = framed(7, hex("86 A6 06 12 45 11 03 1A 00 40 41 40 00 00 0C 42 CA A6 66 20 41 C8 00 00"
                                          "39 42 48 00 00 01 40 80 00 00"));
// Delimiter 06, address 00, command 0x30 and byte count 2 carry data 40 00: response code 64,
// which responseCode_data names command not implemented. Framed with two preambles, the whole is 9
// bytes.
const QByteArray NotImplemented = framed(2, hex("06 00 30 02 40 00"));

QByteArray withBadChecksum(QByteArray frame)
{
    // XOR with 0x5A always changes the byte, so the checksum no longer matches while the length
    // stays the same.
    frame[frame.size() - 1] = char(frame[frame.size() - 1] ^ 0x5A);
    return frame;
}

} // namespace

class TestHartReplyFrame : public QObject {
    Q_OBJECT
private slots:
    void findComplete_data();
    void findComplete();
    void frameAt_data();
    void frameAt();
    void deviceStatusBits_data();
    void deviceStatusBits();
    void communicationErrorBits_data();
    void communicationErrorBits();
    void bitTables_data();
    void bitTables();
    void responseCode_data();
    void responseCode();
};

void TestHartReplyFrame::findComplete_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("completeAt"); // the first length at which a frame is found; -1: never
    QTest::addColumn<int>("preamble");   // the found frame's 0xFF in front of the delimiter
    QTest::addColumn<QByteArray>("frame"); // the found frame, preamble to checksum

    // Derives a row from its parts. The frame is complete once the noise and the whole frame have
    // arrived, and it is expected to start at its last preamble; for example, 4 noise bytes before
    // Command0's 5 preambles give p = 4 + 5 - 1 = 8.
    const auto whole = [](const char *name, const QByteArray &before, const QByteArray &frame, const QByteArray &after) {
        const QByteArray bytes = before + frame + after;
        int preambles = 0;
        // Counts the frame's own leading 0xFF bytes; every frame passed here begins with at least
        // one.
        while (std::uint8_t(frame[preambles]) == 0xFF)
            ++preambles;
        const int p = int(before.size()) + preambles - 1;
        // The expected frame runs from the last preamble to the checksum, so it holds exactly one
        // 0xFF in front of the delimiter.
        QTest::newRow(name) << bytes << int(before.size() + frame.size()) << p << frame.mid(preambles - 1);
    };
    whole("command 0", {}, Command0, {});
    whole("command 3, long frame", {}, Command3, {});
    whole("command not implemented, 2 preambles", {}, NotImplemented, {});
    whole("one preamble", {}, framed(1, hex("06 80 00 02 00 00")), {});
    whole("noise in front", hex("00 12 34 FE"), Command0, {});
    // The noise ends in a 0xFF just before the preambles, yet the found start is still the last
    // preamble.
    whole("noise with 0xFF in front", hex("FF 00 FF 12 FF"), Command3, {});
    // Bytes after a complete frame do not change which frame is found.
    whole("bytes behind the frame", {}, Command0, hex("FF FF 06 80"));
    // A frame with a bad checksum is passed over rather than stopping the search.
    whole("bad checksum, then a good frame", withBadChecksum(Command0), Command3, {});
    // The false start's byte count 0xF0 would need far more bytes than ever arrive, yet the frame
    // behind it must still be reported as soon as its own checksum arrives.
    whole("a false start whose count runs on, then a frame", hex("FF 06 80 00 F0 00"), NotImplemented, {});
    // Delimiter 02 is not accepted as a reply, so the echoed request is skipped.
    whole("a master's request echoed, then the reply", framed(5, hex("02 80 00 00")), Command0, {});
    // With two complete frames, the earlier one is reported.
    whole("two frames: the first", {}, NotImplemented, Command0);
    // A long frame whose address holds 0xFF 0x06: the frame around the
    // start inside it comes first.
    whole("a long address holding 0xFF 0x06", {}, framed(5, hex("86 A6 FF 06 45 11 03 02 00 00")), {});
    // A byte count of 0 is allowed; such a frame has neither a response code nor a device status.
    whole("no data bytes", {}, framed(3, hex("06 80 01 00")), {});

    QTest::newRow("nothing") << QByteArray() << -1 << 0 << QByteArray();
    // Preambles with no delimiter never form a frame, however many there are.
    QTest::newRow("preambles only") << QByteArray(20, char(0xFF)) << -1 << 0 << QByteArray();
    // A bad checksum on its own means no frame at all here, though replyFrameAt still returns one.
    QTest::newRow("bad checksum only") << withBadChecksum(Command0) << -1 << 0 << QByteArray();
    // Delimiter 0x82 is not taken as a reply, so this frame is never found.
    QTest::newRow("master request only") << framed(5, hex("82 A6 06 12 45 11 03 00")) << -1 << 0 << QByteArray();
    // Without a 0xFF in front of the delimiter there is no start.
    QTest::newRow("no preamble") << Command0.mid(5) << -1 << 0 << QByteArray();
    // Delimiter 07 is not accepted.
    QTest::newRow("unknown delimiter") << framed(5, hex("07 80 00 02 00 00")) << -1 << 0 << QByteArray();
}

void TestHartReplyFrame::findComplete()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, completeAt);
    QFETCH(int, preamble);
    QFETCH(QByteArray, frame);

    // Feeds every prefix from empty to whole, so the frame must appear exactly at completeAt and
    // stay the same at every longer length.
    for (int n = 0; n <= bytes.size(); ++n) {
        const QByteArray arrived = bytes.left(n);
        const std::optional<kr::HartReplyFrame> f = kr::findCompleteReplyFrame(arrived);
        const bool expected = completeAt >= 0 && n >= completeAt;
        QVERIFY2(f.has_value() == expected, qPrintable(QStringLiteral("after %1 bytes").arg(n)));
        if (!f)
            continue;
        QCOMPARE(f->preamble, preamble);
        // end is one past the checksum: the preamble position plus the expected frame's length.
        QCOMPARE(f->end, preamble + int(frame.size()));
        // Only frames with a good checksum are reported by this search.
        QVERIFY(f->checksumOk);
        // Taken apart: delimiter, address, command, count, data, checksum.
        const int addressSize = (frame[1] & 0x80) ? 5 : 1;
        QCOMPARE(f->delimiter, std::uint8_t(frame[1]));
        QCOMPARE(f->address, frame.mid(2, addressSize));
        QCOMPARE(f->command, std::uint8_t(frame[2 + addressSize]));
        QCOMPARE(f->byteCount, std::uint8_t(frame[3 + addressSize]));
        QCOMPARE(f->data, frame.mid(4 + addressSize, f->byteCount));
        QCOMPARE(f->checksum, std::uint8_t(frame.back()));
        // payload skips the first two data bytes, the response code and the device status.
        QCOMPARE(f->payload(), f->data.mid(2));
        // responseCode needs at least one data byte, and deviceStatus at least two.
        QCOMPARE(f->responseCode().has_value(), f->byteCount >= 1);
        QCOMPARE(f->deviceStatus().has_value(), f->byteCount >= 2);
        if (f->byteCount >= 2) {
            QCOMPARE(*f->responseCode(), std::uint8_t(f->data[0]));
            QCOMPARE(*f->deviceStatus(), std::uint8_t(f->data[1]));
        }
    }
}

void TestHartReplyFrame::frameAt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("checksumOk");
    QTest::addColumn<int>("end");

    // A frame starts at the 0xFF directly before the delimiter; Command0's fifth preamble is at 4.
    QTest::newRow("at the last preamble") << Command0 << 4 << true << true << int(Command0.size());
    // At 3 the next byte is another 0xFF rather than a delimiter, so there is no frame there.
    QTest::newRow("at an earlier preamble") << Command0 << 3 << false << false << 0;
    // replyFrameAt still returns a frame whose checksum fails, marked with checksumOk false.
    // Command3's last preamble is at 6.
    QTest::newRow("bad checksum is still a frame") << withBadChecksum(Command3) << 6 << true << false << int(Command3.size());
    // Two noise bytes and two preambles put the start at 3. The frame from there is 1 + 6 + 1 = 8
    // bytes, so end is 11.
    QTest::newRow("behind noise") << hex("00 01") + NotImplemented << 3 << true << true << 3 + 8;
    QTest::newRow("not at a 0xFF") << hex("00") + NotImplemented << 0 << false << false << 0;
    // A frame missing its checksum byte is not returned.
    QTest::newRow("cut before the checksum") << Command0.chopped(1) << 4 << false << false << 0;
    QTest::newRow("cut after the delimiter") << Command0.left(6) << 4 << false << false << 0;
    // Offsets below 0, or at or past the size, give nothing.
    QTest::newRow("negative offset") << Command0 << -1 << false << false << 0;
    QTest::newRow("past the end") << Command0 << int(Command0.size()) << false << false << 0;
    // A 0xFF in the last byte has no delimiter behind it.
    QTest::newRow("at the last byte") << QByteArray(3, char(0xFF)) << 2 << false << false << 0;
}

void TestHartReplyFrame::frameAt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, at);
    QFETCH(bool, found);
    QFETCH(bool, checksumOk);
    QFETCH(int, end);
    const std::optional<kr::HartReplyFrame> f = kr::replyFrameAt(bytes, at);
    QCOMPARE(f.has_value(), found);
    if (!f)
        return;
    QCOMPARE(f->preamble, at);
    QCOMPARE(f->checksumOk, checksumOk);
    QCOMPARE(f->end, end);
    // The checksum is the byte just before end.
    QCOMPARE(f->checksum, std::uint8_t(bytes[end - 1]));
}

void TestHartReplyFrame::deviceStatusBits_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("names");
    // Names come out most significant bit first: 0xC1 is bits 0x80, 0x40 and 0x01.
    QTest::newRow("none") << 0x00 << QStringList{};
    QTest::newRow("primary variable out of limits") << 0x01 << QStringList{"primary variable out of limits"};
    QTest::newRow("more status available") << 0x10 << QStringList{"more status available"};
    QTest::newRow("device malfunction") << 0x80 << QStringList{"device malfunction"};
    QTest::newRow("three, most significant first")
        << 0xC1 << QStringList{"device malfunction", "configuration changed", "primary variable out of limits"};
    // All eight bits of the status byte are named.
    QTest::newRow("all") << 0xFF
                         << QStringList{"device malfunction",    "configuration changed",
                                        "cold start",            "more status available",
                                        "loop current fixed",    "loop current saturated",
                                        "non-primary variable out of limits", "primary variable out of limits"};
}

void TestHartReplyFrame::deviceStatusBits()
{
    QFETCH(int, status);
    QFETCH(QStringList, names);
    QCOMPARE(kr::deviceStatusBits(std::uint8_t(status)), names);
}

void TestHartReplyFrame::communicationErrorBits_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("success") << 0x00 << QStringList{};
    // Without the top bit, the code is a command response and no bits are named.
    QTest::newRow("command not implemented is a command response") << 64 << QStringList{};
    // The top bit itself has no name; it only marks the remaining bits as communication errors.
    QTest::newRow("top bit alone") << 0x80 << QStringList{};
    // 0x88 is the top bit plus 0x08, the checksum error.
    QTest::newRow("checksum error") << 0x88 << QStringList{"checksum error"};
    // Five bits are defined, so 0xFF names those five and leaves the other two out.
    QTest::newRow("every defined bit, undefined ones left out")
        << 0xFF
        << QStringList{"vertical parity error", "overrun error", "framing error", "checksum error", "receive buffer overflow"};
}

void TestHartReplyFrame::communicationErrorBits()
{
    QFETCH(int, code);
    QFETCH(QStringList, names);
    QCOMPARE(kr::communicationErrorBits(std::uint8_t(code)), names);
}

// The table pointer and the class enum must be metatypes to serve as QTest columns.
Q_DECLARE_METATYPE(const kr::HartBitTable *)
Q_DECLARE_METATYPE(kr::HartResponseClass)

void TestHartReplyFrame::bitTables_data()
{
    QTest::addColumn<const kr::HartBitTable *>("table");
    QTest::addColumn<int>("size");
    // Each table's size is the number of bits it names.
    QTest::newRow("device status") << &kr::deviceStatusBitTable() << 8;
    QTest::newRow("communication errors") << &kr::communicationErrorBitTable() << 5;
    QTest::newRow("extended device status") << &kr::extendedDeviceStatusBitTable() << 6;
    QTest::newRow("standardized status 0") << &kr::standardizedStatus0BitTable() << 8;
}

void TestHartReplyFrame::bitTables()
{
    // One bit per entry, each bit once, most significant first; machine names
    // are distinct snake_case keys, fit for JSON.
    QFETCH(const kr::HartBitTable *, table);
    QFETCH(int, size);
    QCOMPARE(int(table->size()), size);
    const QRegularExpression snake(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    QSet<QString> keys;
    // Starts above any byte mask, so the first entry always passes the descending check.
    int previous = 0x100;
    std::uint8_t all = 0;
    for (const kr::HartBitName &b : *table) {
        // Each mask has exactly one bit set.
        QCOMPARE(qPopulationCount(b.mask), 1u);
        // Strictly descending masks both order the table and rule out a bit named twice.
        QVERIFY(b.mask < previous);
        previous = b.mask;
        all |= b.mask;
        const QString key = QString::fromLatin1(b.key);
        QVERIFY2(snake.match(key).hasMatch(), b.key);
        QVERIFY2(!keys.contains(key), b.key);
        keys.insert(key);
        QVERIFY(!QString::fromLatin1(b.text).isEmpty());
    }
    // namedBits on an all-ones byte must yield one name per entry.
    QCOMPARE(kr::namedBits(0xFF, *table, 7).size(), qsizetype(size));
    // unnamedBits must return exactly the bits no entry covers, such as the two bits outside the
    // communication-error table's five masks.
    QCOMPARE(int(kr::unnamedBits(0xFF, *table, 7)), 0xFF & ~all);
}

void TestHartReplyFrame::responseCode_data()
{
    using C = kr::HartResponseClass;
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("command");
    QTest::addColumn<C>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    // For each code the class comes from the code alone, while the key and text may depend on the
    // command.
    QTest::newRow("0") << 0 << 1 << C::Success << "success" << "success";
    QTest::newRow("2") << 2 << 1 << C::Error << "invalid_selection" << "invalid selection";
    QTest::newRow("3") << 3 << 1 << C::Error << "passed_parameter_too_large" << "passed parameter too large";
    QTest::newRow("4") << 4 << 1 << C::Error << "passed_parameter_too_small" << "passed parameter too small";
    QTest::newRow("5") << 5 << 17 << C::Error << "too_few_data_bytes" << "too few data bytes received";
    QTest::newRow("6") << 6 << 17 << C::Error << "device_specific_command_error" << "device-specific command error";
    QTest::newRow("7") << 7 << 22 << C::Error << "in_write_protect_mode" << "in write-protect mode";
    // Code 8 is always a warning, but its name depends on the command: 3 gives update failure and
    // 48 update in progress.
    QTest::newRow("8 for command 3") << 8 << 3 << C::Warning << "update_failure" << "update failure";
    QTest::newRow("8 for command 48") << 8 << 48 << C::Warning << "update_in_progress" << "update in progress";
    // With command -1, which the row calls not known, code 8 gets the generic key warning_8 and a
    // text saying the meaning depends on the command.
    QTest::newRow("8, command not known") << 8 << -1 << C::Warning << "warning_8"
                                          << "warning 8 (its meaning depends on the command)";
    QTest::newRow("9 for command 18") << 9 << 18 << C::Error << "invalid_date_code" << "invalid date code";
    // A code with no name for the given command falls back to its class and number, as in error_9.
    QTest::newRow("9 for command 15") << 9 << 15 << C::Error << "error_9" << "error 9 (its meaning depends on the command)";
    QTest::newRow("14 for command 48") << 14 << 48 << C::Warning << "status_bytes_mismatch" << "status bytes mismatch";
    QTest::newRow("14 for command 15") << 14 << 15 << C::Warning << "warning_14"
                                       << "warning 14 (its meaning depends on the command)";
    QTest::newRow("16") << 16 << 20 << C::Error << "access_restricted" << "access restricted";
    // 24, 96 and 127 are warnings and 28 and 95 are errors, each with the generic key and text.
    QTest::newRow("24") << 24 << 1 << C::Warning << "warning_24" << "warning 24 (its meaning depends on the command)";
    QTest::newRow("28") << 28 << 1 << C::Error << "error_28" << "error 28 (its meaning depends on the command)";
    QTest::newRow("32") << 32 << 1 << C::Error << "busy" << "busy";
    QTest::newRow("33") << 33 << 1 << C::Error << "delayed_response_initiated" << "delayed response initiated";
    QTest::newRow("64") << 64 << 7 << C::Error << "command_not_implemented" << "command not implemented";
    QTest::newRow("95") << 95 << 1 << C::Error << "error_95" << "error 95 (its meaning depends on the command)";
    QTest::newRow("96") << 96 << 1 << C::Warning << "warning_96" << "warning 96 (its meaning depends on the command)";
    QTest::newRow("127") << 127 << 1 << C::Warning << "warning_127" << "warning 127 (its meaning depends on the command)";
    // With the top bit set, the class is communication error whatever the command. The text lists
    // the named bits, so 0xA8 gives overrun and checksum errors.
    QTest::newRow("top bit alone") << 0x80 << 1 << C::CommunicationError << "communication_error" << "communication error";
    QTest::newRow("two errors") << 0xA8 << 1 << C::CommunicationError << "communication_error"
                                << "communication error: overrun error, checksum error";
}

void TestHartReplyFrame::responseCode()
{
    QFETCH(int, code);
    QFETCH(int, command);
    QFETCH(kr::HartResponseClass, kind);
    QFETCH(QString, key);
    QFETCH(QString, text);
    const kr::HartResponseCode r = kr::describeResponseCode(std::uint8_t(code), command);
    QCOMPARE(int(r.code), code);
    QCOMPARE(r.kind, kind);
    // responseCodeClass, given no command, must agree with the class describeResponseCode reports.
    QCOMPARE(kr::responseCodeClass(std::uint8_t(code)), kind);
    QCOMPARE(r.key, key);
    QCOMPARE(r.text, text);
}

// Runs the slots under a QCoreApplication. The moc include serves the Q_OBJECT class declared in
// this file.
QTEST_GUILESS_MAIN(TestHartReplyFrame)
#include "test_hart_reply_frame.moc"
