// The simulator's request parser (kr::sim::RequestCutter) and the answers of
// the simulated gateway (kr::sim::Gateway::handle), on any byte stream cut
// into blocks of any size. Properties: the requests put back together are
// exactly the stream, none empty; blanks are only blanks; a HART request
// begins with preambles or with a pass-through header whose channel it
// names; a whole text request begins with a known prefix; every reply is a
// short "#"-terminated text, or a HART reply with a correct checksum that the
// tool's own decoders read; the gateway's state never leaves its ranges.
// Then the same bytes are read as a list of HART requests, each made a whole
// frame with a correct checksum and the address of the instrument it goes
// to, so that every command (and any data) reaches an instrument, with
// write protection switched on and off: every reply is well formed (byte
// count, checksum, the request's address and command), its response code is
// one the instrument may give, a successful reply has the length of its
// command for the instrument's HART revision, an error reply has no data,
// a refused write changes nothing, and a write is read back as written.
#include "fuzzcheck.h"
#include "gateway.h"
#include "gatewaytext.h"
#include "hartframe.h"
#include "hartreplies.h"
#include "requestcutter.h"

#include <QList>
#include <algorithm>
#include <optional>

namespace {

using kr::sim::Request;

bool isBlank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

bool digitsOnly(const QByteArray &t, int maxLength)
{
    if (t.isEmpty() || t.size() > maxLength)
        return false;
    for (char c : t)
        if (c < '0' || c > '9')
            return false;
    return true;
}

void checkState(const kr::sim::GatewayState &s, int channelCount)
{
    FUZZ_CHECK(s.channelCount == channelCount);
    FUZZ_CHECK(s.commMode >= 0 && s.commMode <= 3);
    FUZZ_CHECK(s.modbusAddress >= 1 && s.modbusAddress <= 247);
    FUZZ_CHECK(s.baudIndex >= 0 && s.baudIndex <= 5);
    FUZZ_CHECK(s.parityIndex >= 0 && s.parityIndex <= 2);
    FUZZ_CHECK(s.stopBitsIndex >= 0 && s.stopBitsIndex <= 1);
    for (int t : s.channelTypes)
        FUZZ_CHECK(t >= 0 && t <= 22);
    for (const kr::sim::ChannelHart &h : s.hart) {
        FUZZ_CHECK(h.hartMode >= 0 && h.hartMode <= 1);
        FUZZ_CHECK(h.instrumentType >= 0 && h.instrumentType <= 6);
        FUZZ_CHECK(h.leaderLength >= 4 && h.leaderLength <= 9);
        FUZZ_CHECK(h.commCount >= 0 && h.commCount <= 999);
        FUZZ_CHECK(h.flowUnitSwitch >= 0 && h.flowUnitSwitch <= 1);
    }
    FUZZ_CHECK(digitsOnly(s.pcbSerial, 10) && digitsOnly(s.inspector, 6));
}

// Data bytes of a successful reply, per command, for HART 5 and HART 7
// instruments; -1: not implemented there.
int expectedDataBytes(int command, int revision)
{
    const bool seven = revision >= 7;
    switch (command) {
    case 0: return seven ? 22 : 12;
    case 1: return 5;
    case 2: return 8;
    case 3: return 24;
    case 7: return seven ? 2 : -1;
    case 8: return seven ? 4 : -1;
    case 12: return 24;
    case 13: return 21;
    case 14: return 16;
    case 15: return seven ? 18 : 17;
    case 16: return 3;
    case 17: return 24;
    case 18: return 21;
    case 20: return seven ? 32 : -1;
    case 22: return seven ? 32 : -1;
    case 38: return seven ? 2 : 0;
    case 48: return seven ? 14 : 6;
    default: return -1;
    }
}

// The data bytes a write needs, and the command that reads it back.
struct Write {
    int needs;
    int readBack;
};
std::optional<Write> writeOf(int command)
{
    switch (command) {
    case 17: return Write{24, 12};
    case 18: return Write{21, 13};
    case 22: return Write{32, 20};
    default: return std::nullopt;
    }
}

// A reply taken apart, each part checked.
struct Reply {
    QByteArray address;
    int command = -1, responseCode = -1, status = -1;
    QByteArray data;
};

Reply checkedReply(const QByteArray &reply, int preambles, bool longFrame)
{
    Reply p;
    qsizetype i = 0;
    while (i < reply.size() && quint8(reply[i]) == 0xFF)
        ++i;
    FUZZ_CHECK(i == preambles);
    const qsizetype addressBytes = longFrame ? 5 : 1;
    FUZZ_CHECK(reply.size() >= i + 1 + addressBytes + 2 + 2 + 1);
    FUZZ_CHECK(quint8(reply[i]) == (longFrame ? 0x86 : 0x06));
    p.address = reply.mid(i + 1, addressBytes);
    const qsizetype countAt = i + 1 + addressBytes + 1;
    p.command = quint8(reply[countAt - 1]);
    const int count = quint8(reply[countAt]);
    FUZZ_CHECK(count >= 2 && reply.size() == countAt + 1 + count + 1);
    quint8 x = 0;
    for (qsizetype k = i; k + 1 < reply.size(); ++k)
        x ^= quint8(reply[k]);
    FUZZ_CHECK(x == quint8(reply.back()));
    p.responseCode = quint8(reply[countAt + 1]);
    p.status = quint8(reply[countAt + 2]);
    p.data = reply.mid(countAt + 3, count - 2);
    return p;
}

// One request frame to the instrument on `channel` (1-based) through the
// cutter and the gateway; its one reply, which must come.
QByteArray exchange(kr::sim::Gateway &gateway, int channel, const QByteArray &frame)
{
    kr::sim::RequestCutter cutter;
    cutter.append(QByteArray(1, char(channel - 1)) + QByteArray::fromHex("665501") + frame);
    std::optional<Request> r = cutter.next();
    FUZZ_CHECK(r && r->kind == Request::Hart && r->complete && cutter.isEmpty());
    const kr::sim::Answer a = gateway.handle(*r);
    FUZZ_CHECK(a.reply.has_value());
    return *a.reply;
}

QByteArray requestFrame(const kr::sim::HartInstrument &instrument, bool longFrame, bool primary, int preambles,
                        int command, const QByteArray &data)
{
    QByteArray body(1, char(longFrame ? 0x82 : 0x02));
    body += longFrame ? instrument.longAddress(primary) : QByteArray(1, char(primary ? 0x80 : 0x00));
    body += char(command);
    body += char(data.size());
    body += data;
    quint8 x = 0;
    for (char c : body)
        x ^= quint8(c);
    return QByteArray(preambles, char(0xFF)) + body + char(x);
}

// Requests from the bytes: channel, command, flags (bit 0 long frame, bit 1
// secondary master, bit 2 write protection on, bit 3 off, bits 4-7 extra
// preambles), data length, data.
void hartRequests(kr::sim::Gateway &gateway, int channelCount, fuzz::Reader &in)
{
    while (in.restSize() >= 4) {
        const int channel = 1 + in.byte() % channelCount;
        const int command = in.byte();
        const int flags = in.byte();
        const int length = std::min<int>(in.byte(), int(in.restSize()));
        const QByteArray data = fuzz::bytesOf(in.rest(), std::size_t(length));
        for (int k = 0; k < length; ++k)
            in.byte();

        kr::sim::HartInstrument &instrument = gateway.instrument(channel);
        if (flags & 0x04)
            instrument.writeProtected = true;
        if (flags & 0x08)
            instrument.writeProtected = false;
        const bool longFrame = flags & 0x01, primary = !(flags & 0x02);
        const int revision = instrument.hartRevision;
        FUZZ_CHECK(revision == 5 || revision == 7);
        const std::optional<Write> write = writeOf(command);
        QByteArray before;
        if (write && expectedDataBytes(command, revision) >= 0)
            before = checkedReply(exchange(gateway, channel, requestFrame(instrument, false, true, 5, write->readBack, {})),
                                  instrument.preambleCount, false)
                         .data;

        const QByteArray frame = requestFrame(instrument, longFrame, primary, 2 + (flags >> 4), command, data);
        const Reply r = checkedReply(exchange(gateway, channel, frame), instrument.preambleCount, longFrame);
        FUZZ_CHECK(r.command == command);
        FUZZ_CHECK(r.address == (longFrame ? instrument.longAddress(primary) : QByteArray(1, char(primary ? 0x80 : 0x00))));
        FUZZ_CHECK((r.status & ~0xD0) == 0);   // malfunction, configuration changed, more status
        const int expected = expectedDataBytes(command, revision);
        if (expected < 0) {
            FUZZ_CHECK(r.responseCode == 64 && r.data.isEmpty());
            continue;
        }
        if (write && data.size() < write->needs) {
            FUZZ_CHECK(r.responseCode == 5 && r.data.isEmpty());
        } else if (write && instrument.writeProtected) {
            FUZZ_CHECK(r.responseCode == 7 && r.data.isEmpty());
        } else if (command == 38 && r.responseCode != 0) {
            FUZZ_CHECK(r.responseCode == 9 && revision == 7 && data.size() >= 2 && r.data.isEmpty());
        } else {
            FUZZ_CHECK(r.responseCode == 0 && r.data.size() == expected);
        }
        if (command == 0 && r.responseCode == 0)
            FUZZ_CHECK(quint8(r.data[4]) == revision);
        if (command == 38 && r.responseCode == 0)
            FUZZ_CHECK((r.status & 0x40) == 0);
        if (write) {
            // Read back: as written when taken, as before when refused.
            const Reply after = checkedReply(
                exchange(gateway, channel, requestFrame(instrument, false, true, 5, write->readBack, {})),
                instrument.preambleCount, false);
            FUZZ_CHECK(after.data == (r.responseCode == 0 ? r.data : before));
            if (r.responseCode == 0)
                FUZZ_CHECK(r.status & 0x40);
        }
        FUZZ_CHECK(instrument.tag.size() == 8 && instrument.descriptor.size() == 16 && instrument.message.size() == 32);
        FUZZ_CHECK(instrument.longTag.size() == (revision == 7 ? 32 : 0));
    }
}

void checkRequest(const Request &r)
{
    FUZZ_CHECK(!r.bytes.isEmpty());
    switch (r.kind) {
    case Request::Blank:
        for (char c : r.bytes)
            FUZZ_CHECK(isBlank(c));
        break;
    case Request::Hart:
        if (r.channel < 0) {
            FUZZ_CHECK(r.frameAt == 0 && quint8(r.bytes[0]) == 0xFF);
        } else {
            FUZZ_CHECK(r.frameAt == 4 && r.channel <= 255 && quint8(r.bytes[0]) == r.channel);
            FUZZ_CHECK(r.bytes.mid(1, 3) == QByteArray("\x66\x55\x01").left(r.bytes.size() - 1));
        }
        if (r.complete)
            FUZZ_CHECK(r.frameAt < r.bytes.size());
        break;
    case Request::Text:
        if (r.complete)
            FUZZ_CHECK(r.bytes.startsWith("QQQ#") || r.bytes.startsWith("QQS#") || r.bytes.startsWith("KRTECH#"));
        break;
    case Request::Noise:
        FUZZ_CHECK(r.complete);
        break;
    }
}

void checkAnswer(const Request &r, const kr::sim::Answer &a, const kr::sim::Gateway &gateway)
{
    if (r.kind == Request::Blank) {
        FUZZ_CHECK(!a.reply);
        return;
    }
    if (r.kind == Request::Noise)
        FUZZ_CHECK(a.reply && *a.reply == "QQE#ERR UNKNOWN COMMAND#");
    if (!a.reply)
        return;
    const QByteArray &reply = *a.reply;
    FUZZ_CHECK(!reply.isEmpty() && reply.size() < 512);
    if (r.kind != Request::Hart) {
        FUZZ_CHECK(reply.endsWith('#') && reply.size() >= 5 && reply[3] == '#');
        return;
    }
    // A HART reply: preambles, delimiter, address, command, count, response
    // code, status, data, checksum.
    FUZZ_CHECK(r.complete);
    qsizetype i = 0;
    while (i < reply.size() && quint8(reply[i]) == 0xFF)
        ++i;
    FUZZ_CHECK(i >= 2 && i < reply.size());
    const quint8 delimiter = quint8(reply[i]);
    FUZZ_CHECK(delimiter == kr::HartShortFrameFromSlave || delimiter == kr::HartLongFrameFromSlave);
    qsizetype end = 0;
    FUZZ_CHECK(kr::sim::scanHartFrame(reply, 0, &end) == kr::sim::Scan::Complete && end == reply.size());
    FUZZ_CHECK(kr::sim::hartChecksum(reply, i, reply.size() - 1) == quint8(reply.back()));

    // The tool's decoders read it as it would arrive in RxBytes.
    const int channel = r.channel < 0 ? 1 : r.channel + 1;
    const kr::ReceivedBytes rx{reinterpret_cast<const std::uint8_t *>(reply.constData()), int(reply.size()), int(reply.size())};
    const qsizetype commandAt = i + 1 + (delimiter == kr::HartLongFrameFromSlave ? 5 : 1);
    if (reply[commandAt] == 0 && delimiter == kr::HartShortFrameFromSlave) {
        const kr::Command0Reply identity = kr::decodeCommand0Reply(rx);
        FUZZ_CHECK(identity.found && identity.deviceId);
        FUZZ_CHECK(*identity.manufacturerId == gateway.instrument(channel).manufacturerId);
        FUZZ_CHECK(kr::deviceIdNumber(*identity.deviceId) == gateway.instrument(channel).deviceId);
    }
    if (reply[commandAt] == 3 && delimiter == kr::HartLongFrameFromSlave) {
        const kr::Command3Reply variables = kr::decodeCommand3Reply(rx, QStringLiteral("."));
        FUZZ_CHECK(variables.found && variables.count == 4);
        for (const kr::VariableUpdate &u : variables.updates)
            FUZZ_CHECK(u.valueText && u.unitItem);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    static const int counts[] = {8, 16, 32};
    const int channelCount = counts[in.byte() % 3];
    const int wantedBlock = 1 + in.byte();
    const QByteArray stream = fuzz::bytesOf(in.rest(), in.restSize());
    // Blocks of 1 to 256 bytes, but at most 64 of them: the cutter looks at
    // all that is pending after every block, so many tiny blocks of a long
    // stream cost time that grows with the square of its length.
    const qsizetype blockSize = std::max<qsizetype>(wantedBlock, (stream.size() + 63) / 64);

    // A gateway of its own for every input: writes change its instruments.
    kr::sim::Gateway gateway(channelCount);
    gateway.setClock([] { return 12.5; });
    kr::sim::RequestCutter cutter;
    QByteArray rebuilt;
    auto handle = [&](const Request &r) {
        checkRequest(r);
        rebuilt += r.bytes;
        checkAnswer(r, gateway.handle(r), gateway);
        // Only text commands change the state; it is checked once more at the end.
        if (r.kind == Request::Text)
            checkState(gateway.state(), channelCount);
    };
    for (qsizetype at = 0; at < stream.size(); at += blockSize) {
        cutter.append(stream.mid(at, blockSize));
        while (std::optional<Request> r = cutter.next()) {
            FUZZ_CHECK(r->complete || r->bytes.size() >= kr::sim::RequestCutter::MaxPending);
            handle(*r);
        }
    }
    for (const Request &r : cutter.flush())
        handle(r);
    FUZZ_CHECK(cutter.isEmpty());
    FUZZ_CHECK(rebuilt == stream);
    checkState(gateway.state(), channelCount);

    // The whole stream as one text command, as a pause could leave it.
    kr::sim::GatewayState state(channelCount);
    const QByteArray reply = kr::sim::handleTextCommand(state, stream);
    FUZZ_CHECK(reply.endsWith('#') && reply.size() < 512);
    checkState(state, channelCount);

    // The same bytes as HART requests, each a whole frame.
    fuzz::Reader frames(in.rest(), in.restSize());
    hartRequests(gateway, channelCount, frames);
    return 0;
}
