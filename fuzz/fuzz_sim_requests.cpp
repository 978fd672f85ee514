// The simulator's request parser (kr::sim::RequestCutter) and the answers of
// the simulated gateway (kr::sim::Gateway::handle), on any byte stream cut
// into blocks of any size. Properties: the requests put back together are
// exactly the stream, none empty; blanks are only blanks; a HART request
// begins with preambles or with a pass-through header whose channel it
// names; a whole text request begins with a known prefix; every reply is a
// short "#"-terminated text, or a HART reply with a correct checksum that the
// tool's own decoders read; the gateway's state never leaves its ranges.
#include "fuzzcheck.h"
#include "gateway.h"
#include "gatewaytext.h"
#include "hartframe.h"
#include "hartreplies.h"
#include "requestcutter.h"

#include <QList>
#include <array>
#include <memory>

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

    // One gateway per channel count, built once (its instruments are fixed);
    // its state starts afresh for every input.
    static const std::array<std::unique_ptr<kr::sim::Gateway>, 3> gateways = [] {
        std::array<std::unique_ptr<kr::sim::Gateway>, 3> g;
        for (std::size_t i = 0; i < g.size(); ++i) {
            g[i] = std::make_unique<kr::sim::Gateway>(counts[i]);
            g[i]->setClock([] { return 12.5; });
        }
        return g;
    }();
    kr::sim::Gateway &gateway = *gateways[std::size_t(channelCount / 16)];
    gateway.state() = kr::sim::GatewayState(channelCount);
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
    return 0;
}
