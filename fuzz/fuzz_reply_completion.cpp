// Deciding when a reply is complete, as bytes arrive in pieces: the HART
// reply-frame search (kr::findCompleteReplyFrame, kr::replyFrameAt) and the
// gateway text-reply test (kr::gatewayReplyComplete) on every prefix at
// which a piece ends. The input decides the cuts: its first byte says how
// many piece lengths follow (0-15), the pieces take those lengths in turn
// (at most 64 pieces, then the rest at once), and the remaining bytes are
// the stream. Each prefix is its own heap block of exactly its size, held
// by a QByteArray that does not copy it, so AddressSanitizer reports any
// read past what has arrived. Properties:
//   - a frame found lies wholly inside what arrived: a 0xFF, a reply
//     delimiter, the address, command and byte count, that many data bytes
//     and a checksum that holds, each field as the bytes have it;
//   - a complete frame is never missed: a brute-force search over the prefix
//     finds a frame whose checksum holds exactly when the function does, and
//     the same first one; once found, a frame is found on every longer
//     prefix, never later in the stream than before;
//   - replyFrameAt agrees with the brute-force frame at every offset;
//   - a text reply is complete exactly when every field its query's decoder
//     reads lies inside, or the first field the integer conversion rejects
//     does (the HART parameters only behind a "QQ"); the channel count from
//     10 bytes on; an acknowledgement never; and once complete, a reply stays
//     complete as more bytes come;
//   - a pause may end an acknowledgement exactly when what arrived ends with
//     a '#' that is not the fourth byte (the framing's).
#include "fuzzcheck.h"
#include "hartreplies.h"
#include "hartreplyframe.h"
#include "replycompletion.h"
#include "strtoint.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The frame that starts with the 0xFF at k, read the plain way: none when
// it does not begin a reply frame or has not fully arrived.
struct RefFrame {
    int preamble = 0;
    int addressSize = 0;
    int byteCount = 0;
    int end = 0;
    bool checksumOk = false;
};

std::optional<RefFrame> refFrameAt(const std::uint8_t *b, int n, int k)
{
    if (k < 0 || k + 1 >= n || b[k] != 0xFF)
        return std::nullopt;
    RefFrame f;
    f.preamble = k;
    if (b[k + 1] == kr::HartShortFrameFromSlave)
        f.addressSize = 1;
    else if (b[k + 1] == kr::HartLongFrameFromSlave)
        f.addressSize = 5;
    else
        return std::nullopt;
    const int countAt = k + 2 + f.addressSize + 1;
    if (countAt >= n)
        return std::nullopt;
    f.byteCount = b[countAt];
    const int checksumAt = countAt + 1 + f.byteCount;
    if (checksumAt >= n)
        return std::nullopt;
    std::uint8_t x = 0;
    for (int i = k + 1; i < checksumAt; ++i)
        x ^= b[i];
    f.checksumOk = x == b[checksumAt];
    f.end = checksumAt + 1;
    return f;
}

std::optional<RefFrame> refFirstComplete(const std::uint8_t *b, int n)
{
    for (int k = 0; k < n; ++k)
        if (auto f = refFrameAt(b, n, k); f && f->checksumOk)
            return f;
    return std::nullopt;
}

QByteArray rawBytes(const std::uint8_t *b, int from, int size)
{
    return QByteArray(reinterpret_cast<const char *>(b) + from, size);
}

// The frame the function took apart, field by field against the bytes.
void checkFrame(const kr::HartReplyFrame &f, const RefFrame &ref, const std::uint8_t *b, int n)
{
    FUZZ_CHECK(f.preamble == ref.preamble && f.end == ref.end);
    FUZZ_CHECK(f.preamble >= 0 && f.end <= n);
    FUZZ_CHECK(b[f.preamble] == 0xFF && f.delimiter == b[f.preamble + 1]);
    FUZZ_CHECK(f.address == rawBytes(b, f.preamble + 2, ref.addressSize));
    FUZZ_CHECK(f.command == b[f.preamble + 2 + ref.addressSize]);
    FUZZ_CHECK(f.byteCount == ref.byteCount && f.data.size() == ref.byteCount);
    FUZZ_CHECK(f.data == rawBytes(b, f.preamble + 4 + ref.addressSize, ref.byteCount));
    FUZZ_CHECK(f.end == f.preamble + 4 + ref.addressSize + ref.byteCount + 1);
    FUZZ_CHECK(f.checksum == b[f.end - 1] && f.checksumOk == ref.checksumOk);
    FUZZ_CHECK(f.payload() == f.data.mid(2));
}

// One field a text decoder reads: where it stands behind which tag.
struct Field {
    const char *tag;
    int offset;
    int width;
    bool number; // read by the integer conversion (else kept as text)
};

const std::vector<Field> &fieldsOf(kr::GatewayQuery q)
{
    static const std::vector<Field> system = {
        {"MD:", 0, 1, true}, {"C1:", 0, 3, false}, {"BA:", 0, 1, true}, {"BA:", 1, 1, true}, {"BA:", 2, 1, true}};
    static const std::vector<Field> hart = {
        {"FMW:", 0, 1, true}, {"HART:", 0, 1, true}, {"HART:", 1, 2, true}, {"HART:", 3, 1, true}, {"HART:", 4, 3, false}};
    static const auto types = [](const char *tag) {
        std::vector<Field> f;
        for (int k = 0; k < 16; ++k)
            f.push_back({tag, 3 * k, 2, true});
        return f;
    };
    static const std::vector<Field> types1 = types("BE1:"), types2 = types("BE2:"), none;
    switch (q) {
    case kr::GatewayQuery::SystemParameters: return system;
    case kr::GatewayQuery::HartParameters: return hart;
    case kr::GatewayQuery::ChannelTypes1: return types1;
    case kr::GatewayQuery::ChannelTypes2: return types2;
    default: return none;
    }
}

std::optional<std::size_t> find(std::string_view haystack, const char *needle)
{
    const std::size_t p = haystack.find(needle);
    return p == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(p);
}

bool refTextComplete(kr::GatewayQuery q, const std::uint8_t *b, int n)
{
    const std::string_view reply(reinterpret_cast<const char *>(b), std::size_t(n));
    switch (q) {
    case kr::GatewayQuery::ChannelCount: return n >= 10;
    case kr::GatewayQuery::Acknowledge: return false;
    case kr::GatewayQuery::HartParameters:
        if (!find(reply, "QQ"))
            return false;
        break;
    default: break;
    }
    const std::vector<Field> &fields = fieldsOf(q);
    std::size_t inside = 0;
    for (const Field &f : fields) {
        const auto at = find(reply, f.tag);
        if (!at)
            continue;
        const std::size_t first = *at + std::strlen(f.tag) + std::size_t(f.offset);
        if (first + std::size_t(f.width) > std::size_t(n))
            continue;
        if (f.number && !kr::tryStrToInt(QString::fromLatin1(reply.data() + first, f.width)))
            return true; // decoding stops at a rejected field: nothing more to wait for
        ++inside;
    }
    return inside == fields.size();
}

constexpr kr::GatewayQuery queries[] = {kr::GatewayQuery::ChannelCount,  kr::GatewayQuery::SystemParameters,
                                        kr::GatewayQuery::ChannelTypes1, kr::GatewayQuery::ChannelTypes2,
                                        kr::GatewayQuery::HartParameters, kr::GatewayQuery::Acknowledge};
constexpr int queryCount = int(sizeof queries / sizeof queries[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    std::vector<int> lengths(in.byte() % 16);
    for (int &l : lengths)
        l = 1 + in.byte() % 64;
    const std::uint8_t *stream = in.rest();
    const int total = int(in.restSize());

    // The prefixes at which a piece ends.
    std::vector<int> cuts;
    int at = 0;
    for (std::size_t i = 0; !lengths.empty() && i < 64 && at < total; ++i) {
        at = std::min(total, at + lengths[i % lengths.size()]);
        cuts.push_back(at);
    }
    if (cuts.empty() || cuts.back() != total)
        cuts.push_back(total);

    std::optional<int> foundAt;          // preamble of the frame found at the last cut
    bool complete[queryCount] = {};
    for (const int n : cuts) {
        const std::unique_ptr<std::uint8_t[]> arrived(new std::uint8_t[std::size_t(n)]);
        std::memcpy(arrived.get(), stream, std::size_t(n));
        const std::uint8_t *b = arrived.get();
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(b), n);

        const std::optional<kr::HartReplyFrame> f = kr::findCompleteReplyFrame(bytes);
        const std::optional<RefFrame> ref = refFirstComplete(b, n);
        FUZZ_CHECK(f.has_value() == ref.has_value());
        if (f) {
            checkFrame(*f, *ref, b, n);
            FUZZ_CHECK(f->checksumOk);
            FUZZ_CHECK(!foundAt || f->preamble <= *foundAt);
            foundAt = f->preamble;
        } else {
            FUZZ_CHECK(!foundAt); // a frame once found stays found
        }

        for (int q = 0; q < queryCount; ++q) {
            const bool c = kr::gatewayReplyComplete(queries[q], bytes);
            FUZZ_CHECK(c == refTextComplete(queries[q], b, n));
            FUZZ_CHECK(c || !complete[q]);
            complete[q] = c;
        }
        FUZZ_CHECK(kr::acknowledgementMayEndAtPause(bytes) == (n > 0 && b[n - 1] == '#' && n != 4));

        if (n == total) {
            // Every offset, as replyFrameAt takes the frame there apart.
            for (int k = -1; k <= n; ++k) {
                const std::optional<kr::HartReplyFrame> g = kr::replyFrameAt(bytes, k);
                const std::optional<RefFrame> r = refFrameAt(b, n, k);
                FUZZ_CHECK(g.has_value() == r.has_value());
                if (g)
                    checkFrame(*g, *r, b, n);
            }
        }
    }
    return 0;
}
