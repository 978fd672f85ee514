// The HART command 0 decoder (kr::decodeCommand0Reply) on the 404 bytes of
// RxBytes with any counted length, and on a buffer that ends at the counted
// length (separate heap blocks: AddressSanitizer sees any read past them).
// Properties: a frame is found exactly when the search finds 0xFF 0x06; each
// identity field is present exactly when its bytes lie inside the buffer and
// holds those bytes; applying the reply replaces only the present fields.
#include "exchangememory.h"
#include "fuzzcheck.h"
#include "hartreplies.h"

#include <memory>

namespace {

void checkDecode(const std::uint8_t *bytes, int size, int length, const kr::HartIdentity &before)
{
    const kr::ReceivedBytes rx{bytes, size, length};
    const kr::Command0Reply reply = kr::decodeCommand0Reply(rx);
    const std::optional<int> start = kr::findFrameStart(rx, kr::HartShortFrameFromSlave);
    FUZZ_CHECK(reply.found == start.has_value());
    if (!reply.found) {
        FUZZ_CHECK(!reply.manufacturerId && !reply.deviceType && !reply.preambleCount && !reply.deviceId);
        FUZZ_CHECK(reply.appliedTo(before) == before);
        return;
    }
    const int p = *start;
    auto field = [&](int offset) { return p + offset < size ? std::optional<std::uint8_t>(bytes[p + offset]) : std::nullopt; };
    FUZZ_CHECK(reply.manufacturerId == field(8));
    FUZZ_CHECK(reply.deviceType == field(9));
    FUZZ_CHECK(reply.preambleCount == field(10));
    FUZZ_CHECK(reply.deviceId.has_value() == (p + 18 < size));
    if (reply.deviceId) {
        FUZZ_CHECK((*reply.deviceId == std::array<std::uint8_t, 3>{bytes[p + 16], bytes[p + 17], bytes[p + 18]}));
        const quint32 number = kr::deviceIdNumber(*reply.deviceId);
        FUZZ_CHECK(number < (1u << 24) && (number >> 16) == bytes[p + 16] && (number & 0xFF) == bytes[p + 18]);
    }
    const kr::HartIdentity after = reply.appliedTo(before);
    FUZZ_CHECK(after.manufacturerId == reply.manufacturerId.value_or(before.manufacturerId));
    FUZZ_CHECK(after.deviceType == reply.deviceType.value_or(before.deviceType));
    FUZZ_CHECK(after.preambleCount == reply.preambleCount.value_or(before.preambleCount));
    FUZZ_CHECK(after.deviceId == reply.deviceId.value_or(before.deviceId));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    const int length = in.word() % (kr::ExchangeMemory::RxSize + 1);
    kr::HartIdentity before;
    before.manufacturerId = in.byte();
    before.deviceType = in.byte();
    before.preambleCount = in.byte();
    before.deviceId = {in.byte(), in.byte(), in.byte()};

    constexpr int rxSize = kr::ExchangeMemory::RxSize;
    const std::unique_ptr<std::uint8_t[]> rx(new std::uint8_t[rxSize]());
    std::memcpy(rx.get(), in.rest(), std::min<std::size_t>(in.restSize(), rxSize));
    checkDecode(rx.get(), rxSize, length, before);

    const std::unique_ptr<std::uint8_t[]> tight(new std::uint8_t[std::size_t(length)]);
    std::memcpy(tight.get(), rx.get(), std::size_t(length));
    checkDecode(tight.get(), length, length, before);
    return 0;
}
