// The simulated instruments, driven without processes: one table of request
// frames per HART command to a HART 5 and a HART 7 instrument with the reply
// lengths and data expected, the status-bit and protection options in the
// status byte, writes read back, write protection, the loop current and
// percent of range against the PV and its range, the documented tags and
// revisions, and packed ASCII. Replies are taken apart by hand.
#include "gateway.h"
#include "packedascii.h"
#include "simoptions.h"
#include "simtesthelpers.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <set>

using namespace simtest;
using kr::sim::Gateway;

namespace {

// Both the table below and the test that checks it set the gateway's clock to T. Instrument values
// worked out at T while the rows are built therefore equal the ones the reply carries when the row
// runs.
constexpr double T = 1234.5;   // the clock of every case: known values

// The low 24 bits of v as three bytes, most significant first; anything above bit 23 is dropped.
// For example, 300011 is 0x0493EB, so it gives 04 93 EB.
QByteArray be24(quint32 v)
{
    return QByteArray(1, char(v >> 16)) + char(v >> 8) + char(v);
}

// The one reply to a request; an empty Reply when there is none.
Reply ask(Gateway &g, const QByteArray &request)
{
    // When the gateway gives no reply, parseReply gets an empty array and returns a Reply with
    // whole false and byteCount -1, so checks on whole catch the silence.
    return parseReply(reply(g, request));
}

// HART 7 instruments, as docs/protocol.md lists them.
const std::set<int> hart7Channels{2, 4, 5, 7, 10, 12, 13, 15, 18, 20, 21, 23, 26, 28, 29, 31};

} // namespace

// Each case builds its own Gateway, so a message, tag or change counter written in one case never
// reaches another.
class TestSimInstruments : public QObject {
    Q_OBJECT
private slots:
    void commandReplies_data();
    void commandReplies();
    void statusOptionsShowInTheStatusByte_data();
    void statusOptionsShowInTheStatusByte();
    void writeThenReadBack_data();
    void writeThenReadBack();
    void writeProtectedChangesNothing_data();
    void writeProtectedChangesNothing();
    void configurationChangedBitAndCounter();
    void loopCurrentFollowsThePv();
    void instrumentsAsDocumented();
    void packedAscii_data();
    void packedAscii();
};

// Channels in the rows count from 1 and shortRequest is given channel - 1. In every row, byteCount
// is the number of expected data bytes plus two, for the response code and the status byte: "0,
// HART 5" has 12 data bytes and a count of 14.
void TestSimInstruments::commandReplies_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");       // the request's data bytes
    QTest::addColumn<int>("responseCode");
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<QByteArray>("expected");   // the reply's data bytes

    // Channel 1: PT-101, HART 5, 0..200 kPa. Channel 2: TT-102, HART 7, 0..150 degC.
    Gateway g(8);
    // This gateway only supplies expected values from its instruments at T. commandReplies builds
    // a fresh one with the same clock, so the two agree.
    g.setClock([] { return T; });
    const kr::sim::HartInstrument &p = g.instrument(1), &t = g.instrument(2);
    const QByteArray none;
    // Returns the QTestData reference so each row's columns can be chained with <<.
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    row("0, HART 5") << 1 << 0 << none << 0 << 14 << QByteArray::fromHex("FE260605050101080012" "4511");
    row("0, HART 7") << 2 << 0 << none << 0 << 24
                     << QByteArray::fromHex("FE2A1B06070102080012" "5622" "0604" "0000" "00" "002A" "002A" "01");
    // Command 1 carries one unit byte and one big-endian float: 5 data bytes, count 7.
    row("1, HART 5") << 1 << 1 << none << 0 << 7 << char(12) + bigEndian(p.value(0, T));
    row("1, HART 7") << 2 << 1 << none << 0 << 7 << char(32) + bigEndian(t.value(0, T));
    // Command 2 carries the loop current followed by the percent of range, two floats: 8 data
    // bytes, count 10.
    row("2, HART 5") << 1 << 2 << none << 0 << 10 << bigEndian(p.loopCurrent(T)) + bigEndian(p.percentOfRange(T));
    row("2, HART 7") << 2 << 2 << none << 0 << 10 << bigEndian(t.loopCurrent(T)) + bigEndian(t.percentOfRange(T));
    // Command 3 carries the loop current, then four unit-and-value pairs: 4 + 4 × 5 = 24 data
    // bytes, count 26.
    QByteArray c3 = bigEndian(t.loopCurrent(T));
    for (int v = 0; v < 4; ++v)
        c3 += char(t.variables[size_t(v)].unit) + bigEndian(t.value(v, T));
    row("3, HART 7") << 2 << 3 << none << 0 << 26 << c3;
    // An unimplemented command answers with response code 64 and no data, so the byte count is
    // only 2.
    row("7, HART 5: not implemented") << 1 << 7 << none << 64 << 2 << none;
    row("7, HART 7") << 2 << 7 << none << 0 << 4 << QByteArray::fromHex("0001");
    row("8, HART 5: not implemented") << 1 << 8 << none << 64 << 2 << none;
    // degC temperature, ohm resistance, degC temperature, % not classified
    row("8, HART 7") << 2 << 8 << none << 0 << 6 << QByteArray::fromHex("40554000");
    row("12, HART 5") << 1 << 12 << none << 0 << 26 << packed("KR400-M SIM CHANNEL 01 HART 5   ");
    row("12, HART 7") << 2 << 12 << none << 0 << 26 << packed("KR400-M SIM CHANNEL 02 HART 7   ");
    // day, month, year - 1900
    row("13, HART 5") << 1 << 13 << none << 0 << 23 << packed("PT-101  LINE 1 PRESSURE ") + QByteArray::fromHex("06017D");
    row("13, HART 7") << 2 << 13 << none << 0 << 23 << packed("TT-102  REACTOR 1 TEMP  ") + QByteArray::fromHex("0B027C");
    // Command 14 carries three bytes, a unit byte and three floats: 3 + 1 + 12 = 16 data bytes,
    // count 18.
    row("14, HART 5") << 1 << 14 << none << 0 << 18
                      << be24(0x0A0101) + char(12) + bigEndian(1000) + bigEndian(-100) + bigEndian(5);
    row("14, HART 7") << 2 << 14 << none << 0 << 18
                      << be24(0x0A0202) + char(32) + bigEndian(850) + bigEndian(-200) + bigEndian(10);
    // alarm high, linear, kPa, URV, LRV, damping, not protected, distributor
    row("15, HART 5") << 1 << 15 << none << 0 << 19
                      << QByteArray::fromHex("00000C") + bigEndian(200) + bigEndian(0) + bigEndian(0.5f)
                             + QByteArray::fromHex("0026");
    // alarm low, ...; HART 6 and later add the analog channel flags
    row("15, HART 7") << 2 << 15 << none << 0 << 20
                      << QByteArray::fromHex("010020") + bigEndian(150) + bigEndian(0) + bigEndian(2.0f)
                             + QByteArray::fromHex("002A00");
    // Command 16 carries three bytes, count 5.
    row("16, HART 5") << 1 << 16 << none << 0 << 5 << be24(300011);
    row("16, HART 7") << 2 << 16 << none << 0 << 5 << be24(300022);
    row("20, HART 5: not implemented") << 1 << 20 << none << 64 << 2 << none;
    // The long tag is 32 bytes, padded with NULs, count 34.
    row("20, HART 7") << 2 << 20 << none << 0 << 34 << QByteArray("TT-102 reactor 1 temperature").leftJustified(32, '\0');
    // On HART 5, command 38 answers with no data; on HART 7 it returns the two-byte change
    // counter, still zero on a fresh gateway.
    row("38, HART 5") << 1 << 38 << none << 0 << 2 << none;
    row("38, HART 7: the change counter") << 2 << 38 << none << 0 << 4 << QByteArray::fromHex("0000");
    row("48, HART 5") << 1 << 48 << none << 0 << 8 << QByteArray(6, '\0');
    row("48, HART 7") << 2 << 48 << none << 0 << 16 << QByteArray(14, '\0');
    // Each write needs a fixed length. Command 17 needs 32 packed characters, which is 24 bytes.
    // Command 18 needs 24 packed characters (18 bytes) plus 3 date bytes, which is 21. Command 22
    // needs 32. One byte short gives response code 5 and no data.
    row("17 with 23 bytes: too few") << 1 << 17 << QByteArray(23, 'A') << 5 << 2 << none;
    row("18 with 20 bytes: too few") << 2 << 18 << QByteArray(20, 'A') << 5 << 2 << none;
    row("22 with 31 bytes: too few") << 2 << 22 << QByteArray(31, 'A') << 5 << 2 << none;
    // A full 32 bytes still gives 64 on HART 5: the length is right, but the command does not
    // exist at that revision.
    row("22, HART 5: not implemented") << 1 << 22 << QByteArray(32, 'A') << 64 << 2 << none;
    row("6 (write polling address): not implemented") << 1 << 6 << QByteArray(1, '\0') << 64 << 2 << none;
    row("200, HART 5: not implemented") << 1 << 200 << none << 64 << 2 << none;
    row("200, HART 7: not implemented") << 2 << 200 << none << 64 << 2 << none;
    row("255, HART 7: not implemented") << 2 << 255 << QByteArray(5, '\x55') << 64 << 2 << none;
}

// Sends one short-frame request to the row's instrument and takes the reply apart with parseReply
// rather than with the simulator's own code.
void TestSimInstruments::commandReplies()
{
    QFETCH(int, channel);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(int, responseCode);
    QFETCH(int, byteCount);
    QFETCH(QByteArray, expected);
    Gateway g(8);
    g.setClock([] { return T; });
    // When there is no reply, raw is empty; the QVERIFY2 below then fails and prints the empty
    // hex.
    const QByteArray raw = reply(g, shortRequest(channel - 1, quint8(command), data));
    const Reply r = parseReply(raw);
    QVERIFY2(r.whole && r.checksumOk, raw.toHex(' ').constData());
    // The reply's preamble count must be the instrument's own, not the 6 the request used.
    QCOMPARE(r.preambles, int(g.instrument(channel).preambleCount));
    QCOMPARE(r.delimiter, quint8(0x06));
    // The request was built with primary true, so its address byte is 0x80, and the reply must
    // echo that same byte.
    QCOMPARE(r.address, QByteArray(1, char(0x80)));
    QCOMPARE(int(r.command), command);
    QCOMPARE(r.responseCode, responseCode);
    // A gateway with no options sets no status bits, so every row expects 0 here.
    QCOMPARE(r.status, 0);
    QCOMPARE(r.byteCount, byteCount);
    // The comparison is made on hex text so that a mismatch prints readable bytes.
    QCOMPARE(r.data.toHex(' '), expected.toHex(' '));
}

// args are command-line options without the program name; a channel may be given alone, in a list
// ("1,2") or as a range ("5-8"). dataAt indexes the reply's data bytes.
void TestSimInstruments::statusOptionsShowInTheStatusByte_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("dataAt");      // a data byte to check, -1 none
    QTest::addColumn<int>("dataValue");

    QTest::newRow("malfunction") << QStringList{"--malfunction", "3"} << 3 << 0 << 0x80 << -1 << 0;
    QTest::newRow("malfunction, another channel") << QStringList{"--malfunction", "3"} << 4 << 0 << 0x00 << -1 << 0;
    QTest::newRow("configuration changed, in a list") << QStringList{"--config-changed", "1,2"} << 2 << 1 << 0x40 << -1 << 0;
    // Channel 5 is in hart7Channels and channel 8 is not, so this row and the next cover both
    // revisions.
    QTest::newRow("more status, in a range, HART 7: command 48 says why")
        << QStringList{"--more-status", "5-8"} << 5 << 48 << 0x10 << 0 << 0x01;
    QTest::newRow("more status, HART 5: command 48 says why")
        << QStringList{"--more-status", "5-8"} << 8 << 48 << 0x10 << 0 << 0x01;
    // On channel 1 the three bits combine: 0x80 | 0x40 | 0x10 = 0xD0. --more-status is given
    // twice, and a later value must add to an earlier one rather than replace it.
    QTest::newRow("all three, repeated options") << QStringList{"--malfunction", "1", "--config-changed", "1",
                                                                "--more-status", "2", "--more-status", "1"}
                                                 << 1 << 3 << 0xD0 << -1 << 0;
    // The malfunction bit shows even in an error reply, here to unimplemented command 200.
    QTest::newRow("in an error reply too") << QStringList{"--malfunction", "8"} << 8 << 200 << 0x80 << -1 << 0;
    // In command 15's data, three bytes and three floats come first (3 + 12 = 15), so the byte at
    // index 15 is the write-protection byte.
    QTest::newRow("write protection: command 15 says so")
        << QStringList{"--write-protect", "4"} << 4 << 15 << 0x00 << 15 << 1;
    QTest::newRow("no protection elsewhere") << QStringList{"--write-protect", "4"} << 3 << 15 << 0x00 << 15 << 0;
}

void TestSimInstruments::statusOptionsShowInTheStatusByte()
{
    QFETCH(QStringList, args);
    QFETCH(int, channel);
    QFETCH(int, command);
    QFETCH(int, status);
    QFETCH(int, dataAt);
    QFETCH(int, dataValue);
    kr::sim::SimOptions o;
    QString text;
    // The program name is put in front as argv[0]; parsing must return Run, and the gateway is
    // then sized and configured from the parsed options.
    QCOMPARE(kr::sim::parseOptions(QStringList{"kr400m-sim"} + args, &o, &text), kr::sim::ParseResult::Run);
    Gateway g(o.channels);
    kr::sim::applyOptions(o, g);
    const Reply r = ask(g, shortRequest(channel - 1, quint8(command)));
    QVERIFY(r.whole && r.checksumOk);
    QCOMPARE(r.status, status);
    if (dataAt >= 0)
        QCOMPARE(int(quint8(r.data.at(dataAt))), dataValue);
}

void TestSimInstruments::writeThenReadBack_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("write");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("read");
    QTest::addColumn<QByteArray>("readBack");   // the read command's data afterwards

    // The 32 characters pack to 24 bytes, the length command 17 needs.
    const QByteArray message = "PUMP 3 SEAL FLUSH CHECKED 2026  ";
    QTest::newRow("17 message, HART 5") << 1 << 17 << packed(message) << 12 << packed(message);
    QTest::newRow("17 message, HART 7") << 2 << 17 << packed(message) << 12 << packed(message);
    // 24 packed characters give 18 bytes; 3 date bytes follow, 21 bytes in all.
    const QByteArray tdd = packed("FIC-900 OUTLET VALVE 3  ") + QByteArray::fromHex("0C0C7E");
    QTest::newRow("18 tag, descriptor, date, HART 5") << 3 << 18 << tdd << 13 << tdd;
    // Two bytes beyond the 21 needed are ignored: the read-back holds tdd alone.
    QTest::newRow("18 with more bytes than it needs") << 5 << 18 << tdd + "\x01\x02" << 13 << tdd;
    // The long tag is stored as raw bytes and not packed, so the non-ASCII byte must come back
    // unchanged.
    const QByteArray longTag = QByteArray("Tank farm 2: outlet \xE9tage 3").leftJustified(32, '\0');
    QTest::newRow("22 long tag, HART 7") << 4 << 22 << longTag << 20 << longTag;
}

void TestSimInstruments::writeThenReadBack()
{
    QFETCH(int, channel);
    QFETCH(int, write);
    QFETCH(QByteArray, data);
    QFETCH(int, read);
    QFETCH(QByteArray, readBack);
    Gateway g(8);
    const Reply before = ask(g, shortRequest(channel - 1, quint8(read)));
    // The data must differ before the write, so an equal read-back afterwards proves the write
    // changed it.
    QVERIFY(before.whole && before.data != readBack);
    QCOMPARE(before.status, 0);

    const Reply w = ask(g, shortRequest(channel - 1, quint8(write), data));
    QVERIFY(w.whole && w.checksumOk);
    QCOMPARE(w.responseCode, 0);
    QCOMPARE(w.data, readBack);   // a write answers with what it wrote
    // The configuration-changed bit is already set in the write's own reply.
    QCOMPARE(w.status, 0x40);     // configuration changed, in the write's own reply
    const Reply after = ask(g, shortRequest(channel - 1, quint8(read)));
    QCOMPARE(after.responseCode, 0);
    QCOMPARE(after.data.toHex(' '), readBack.toHex(' '));
    // The bit stays set on later reads. shortRequest(channel % 8) reaches the next channel,
    // wrapping 8 to 1, so it never reaches the written instrument.
    QCOMPARE(after.status, 0x40);
    // Another channel's instrument is untouched.
    QCOMPARE(ask(g, shortRequest(channel % 8, quint8(read))).status, 0);
}

void TestSimInstruments::writeProtectedChangesNothing_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("write");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("read");
    QTest::newRow("17 message") << 1 << 17 << packed(QByteArray(32, 'X')) << 12;
    QTest::newRow("18 tag, descriptor, date") << 2 << 18 << packed(QByteArray(24, 'Y')) + "\x01\x01\x7E" << 13;
    QTest::newRow("22 long tag") << 2 << 22 << QByteArray(32, 'z') << 20;
}

void TestSimInstruments::writeProtectedChangesNothing()
{
    QFETCH(int, channel);
    QFETCH(int, write);
    QFETCH(QByteArray, data);
    QFETCH(int, read);
    Gateway g(8);
    // Protection is set directly on the instrument rather than through options.
    g.instrument(channel).writeProtected = true;
    const QByteArray before = ask(g, shortRequest(channel - 1, quint8(read))).data;
    const Reply w = ask(g, shortRequest(channel - 1, quint8(write), data));
    QVERIFY(w.whole && w.checksumOk);
    // A protected write answers with response code 7 and no data. It also leaves the
    // configuration-changed bit clear, because nothing changed.
    QCOMPARE(w.responseCode, 7);
    QCOMPARE(w.byteCount, 2);
    QCOMPARE(w.status, 0);
    const Reply after = ask(g, shortRequest(channel - 1, quint8(read)));
    QCOMPARE(after.data, before);
    QCOMPARE(after.status, 0);
    // Protection off again: the same write goes through.
    g.instrument(channel).writeProtected = false;
    // With protection turned off, the same bytes must now be accepted and change the read-back,
    // which proves the earlier refusal came from protection and not from the data.
    QCOMPARE(ask(g, shortRequest(channel - 1, quint8(write), data)).responseCode, 0);
    QVERIFY(ask(g, shortRequest(channel - 1, quint8(read))).data != before);
}

// HART 7 counts the changes in command 0 and lets command 38 name the count
// it has seen; HART 5 only has the bit.
void TestSimInstruments::configurationChangedBitAndCounter()
{
    // shortRequest(1, ...) reaches channel 2, a HART 7 instrument; shortRequest(0, ...) reaches
    // channel 1, a HART 5 instrument.
    Gateway g(8);
    const QByteArray message = packed(QByteArray(32, 'M'));
    // Two accepted writes take the change counter from 0 to 2.
    for (int write = 0; write < 2; ++write)
        QCOMPARE(ask(g, shortRequest(1, 17, message)).responseCode, 0);
    Reply id = ask(g, shortRequest(1, 0));
    QCOMPARE(id.status, 0x40);
    // In the HART 7 command 0 data, bytes 14 and 15 hold the counter, which reads 0002 after the
    // two writes.
    QCOMPARE(id.data.mid(14, 2), QByteArray::fromHex("0002"));

    // Naming count 1 while the instrument holds 2 gives response code 9 and leaves the bit set.
    // Naming 2 clears it, as the following command 0 confirms.
    Reply r = ask(g, shortRequest(1, 38, QByteArray::fromHex("0001")));
    QCOMPARE(r.responseCode, 9);   // the counter it names is not the instrument's
    QCOMPARE(r.status, 0x40);
    r = ask(g, shortRequest(1, 38, QByteArray::fromHex("0002")));
    QCOMPARE(r.responseCode, 0);
    QCOMPARE(r.data, QByteArray::fromHex("0002"));
    QCOMPARE(r.status, 0x00);
    QCOMPARE(ask(g, shortRequest(1, 0)).status, 0x00);

    // HART 5: the bit only; 38 clears it whatever data it carries.
    QCOMPARE(ask(g, shortRequest(0, 17, message)).status, 0x40);
    // The HART 5 command 0 reply is 12 bytes: it has no counter field.
    QCOMPARE(ask(g, shortRequest(0, 0)).data.size(), 12);
    // On HART 5, arbitrary data to command 38 still clears the bit, and the answer carries no
    // data.
    r = ask(g, shortRequest(0, 38, QByteArray::fromHex("1234")));
    QCOMPARE(r.responseCode, 0);
    QCOMPARE(r.status, 0x00);
    QCOMPARE(r.byteCount, 2);
}

// The loop current and percent of range of command 2 against the PV of
// command 1 and the range of command 15, on every channel at many times,
// and held at 3.8 and 20.5 mA when the PV leaves the range.
void TestSimInstruments::loopCurrentFollowsThePv()
{
    // The clock lambda captures t by reference, so changing t between requests moves the gateway's
    // time.
    Gateway g(32);
    double t = 0;
    g.setClock([&t] { return t; });
    int inside = 0;
    for (int c = 1; c <= 32; ++c) {
        // Steps of 97.3 s below 3600 give 37 samples per channel, from 0 to 3502.8.
        for (t = 0; t < 3600; t += 97.3) {
            const Reply pv = ask(g, shortRequest(c - 1, 1)), range = ask(g, shortRequest(c - 1, 15)),
                        out = ask(g, shortRequest(c - 1, 2));
            QVERIFY(pv.whole && range.whole && out.whole);
            // The PV float follows command 1's unit byte. In command 15, the unit is at offset 2,
            // the URV at 3 and the LRV at 7.
            const double value = floatAt(pv.data, 1), urv = floatAt(range.data, 3), lrv = floatAt(range.data, 7);
            QCOMPARE(quint8(pv.data[0]), quint8(range.data[2]));   // PV unit = range unit
            const double percent = 100.0 * (value - lrv) / (urv - lrv);
            // The current is 4 + 16 × the fraction of the range, held to [3.8, 20.5]; a PV at
            // mid-range gives 12 mA. The percent is not held, so it can go past 0 or 100.
            const double mA = std::clamp(4.0 + 16.0 * (value - lrv) / (urv - lrv), 3.8, 20.5);
            QVERIFY2(std::abs(floatAt(out.data, 0) - mA) < 1e-4, qPrintable(QStringLiteral("channel %1 t %2").arg(c).arg(t)));
            QVERIFY(std::abs(floatAt(out.data, 4) - percent) < 1e-3);
            // Samples strictly inside the limits are counted, so the check below proves the
            // formula was tried on currents that were not clamped.
            inside += mA > 3.8 && mA < 20.5;
        }
    }
    QVERIFY(inside > 0);

    // A range the PV lies above, then below.
    t = 100;
    // The clock stays at 100, so the PV stays fixed while the range moves around it.
    // shortRequest(2, ...) reaches instrument 3.
    kr::sim::HartInstrument &i = g.instrument(3);
    const double pv = i.value(0, t);
    // With a range of [pv-20, pv-10], the percent is 100 × 20 / 10 = 200 and the current clamps at
    // 20.5.
    i.rangeLow = pv - 20;
    i.rangeHigh = pv - 10;
    Reply out = ask(g, shortRequest(2, 2));
    QCOMPARE(floatAt(out.data, 0), 20.5f);
    QVERIFY(std::abs(floatAt(out.data, 4) - 200.0f) < 1e-3);
    // With a range of [pv+10, pv+20], the percent is 100 × (-10) / 10 = -100 and the current
    // clamps at 3.8.
    i.rangeLow = pv + 10;
    i.rangeHigh = pv + 20;
    out = ask(g, shortRequest(2, 2));
    QCOMPARE(floatAt(out.data, 0), 3.8f);
    QVERIFY(std::abs(floatAt(out.data, 4) - (-100.0f)) < 1e-3);
}

// Every channel's instrument as docs/protocol.md gives it: its revision, a
// tag of its kind that no other channel has, and (HART 7) a long tag that
// begins with the tag.
void TestSimInstruments::instrumentsAsDocumented()
{
    Gateway g(32);
    std::set<QByteArray> tags;
    const char *const kinds[4] = {"PT", "TT", "FT", "LT"};
    for (int c = 1; c <= 32; ++c) {
        // The revision each channel should report is taken from hart7Channels.
        const int revision = hart7Channels.count(c) ? 7 : 5;
        const Reply id = ask(g, shortRequest(c - 1, 0));
        QCOMPARE(int(quint8(id.data[4])), revision);
        QCOMPARE(id.data.size(), revision == 7 ? 22 : 12);
        // The first 6 bytes of command 13's data unpack to the 8-character tag.
        const QByteArray tag = kr::sim::unpackAscii(ask(g, shortRequest(c - 1, 13)).data.left(6));
        // The kind cycles PT, TT, FT, LT, and the number is 100 × ((c - 1) / 4 + 1) + c. Channel 6
        // gives TT-206 and channel 32 gives LT-832, each padded to 8 characters.
        const QByteArray expected = QByteArray(kinds[(c - 1) % 4]) + "-" + QByteArray::number(100 * ((c - 1) / 4 + 1) + c);
        QCOMPARE(tag, expected.leftJustified(8, ' '));
        tags.insert(tag);
        const Reply longTag = ask(g, shortRequest(c - 1, 20));
        if (revision == 7)
            QVERIFY2(longTag.data.startsWith(expected + " "), longTag.data.constData());
        else
            QCOMPARE(longTag.responseCode, 64);
    }
    // 32 distinct tags in the set prove that no two channels share one.
    QCOMPARE(tags.size(), size_t(32));
    // Each kind of instrument comes in both revisions.
    for (int kind = 0; kind < 4; ++kind) {
        // The channels kind + 1, kind + 5, and so on are the eight of one kind; their revisions
        // must include both 5 and 7.
        std::set<int> revisions;
        for (int c = kind + 1; c <= 32; c += 4)
            revisions.insert(hart7Channels.count(c) ? 7 : 5);
        QCOMPARE(revisions.size(), size_t(2));
    }
}

void TestSimInstruments::packedAscii_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("characters");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("unpacked");   // what the bytes give back
    // 'A' = 000001, 'B' = 000010, ...: 000001 000010 000011 000100
    QTest::newRow("ABCD") << QByteArray("ABCD") << 4 << QByteArray::fromHex("0420C4") << QByteArray("ABCD");
    QTest::newRow("blanks") << QByteArray() << 4 << QByteArray::fromHex("820820") << QByteArray("    ");
    // Text longer than the count is cut to its first 8 characters.
    QTest::newRow("padded and cut") << QByteArray("PT-101 TOO LONG") << 8 << packed("PT-101 T") << QByteArray("PT-101 T");
    QTest::newRow("small letters become capitals") << QByteArray("ab@_") << 4 << packed("AB@_") << QByteArray("AB@_");
    // Characters outside the 64-character set pack as '?'.
    QTest::newRow("outside the set becomes ?") << QByteArray("~\x7F\xE9\n") << 4 << packed("????") << QByteArray("????");
    // An empty bytes column marks this row as a round trip: all 64 characters pack to 48 bytes and
    // must unpack unchanged.
    QTest::newRow("all 64 characters") << QByteArray(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_")
                                       << 64 << QByteArray() << QByteArray();
}

void TestSimInstruments::packedAscii()
{
    QFETCH(QByteArray, text);
    QFETCH(int, characters);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, unpacked);
    const QByteArray p = kr::sim::packAscii(text, characters);
    // Every 4 characters take 3 bytes, so 8 characters give 6 bytes. The integer division rounds
    // down when the count is not a multiple of 4.
    QCOMPARE(p.size(), characters / 4 * 3);
    if (bytes.isEmpty()) {   // the whole set: the packing is undone exactly
        QCOMPARE(p, packed(text));
        QCOMPARE(kr::sim::unpackAscii(p), text);
        return;
    }
    QCOMPARE(p.toHex(' '), bytes.toHex(' '));
    QCOMPARE(kr::sim::unpackAscii(p), unpacked);
}

QTEST_GUILESS_MAIN(TestSimInstruments)
#include "test_sim_instruments.moc"
