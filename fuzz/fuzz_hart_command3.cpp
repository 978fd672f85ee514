// The HART command 3 decoder (kr::decodeCommand3Reply) on the 404 bytes of
// RxBytes with any counted length, and on a buffer that ends at the counted
// length (separate heap blocks: AddressSanitizer sees any read past them).
// Properties: a frame is found exactly when the search finds 0xFF 0x86; the
// primary variable always and then as many more as the byte count says (at
// most four in all), in order; a unit is present exactly when its code byte
// lies inside the buffer and selects an entry of the 77-entry unit list; a
// value text is present exactly when its four bytes lie inside, has at most
// 9 characters and is the text of those bytes.
#include "exchangememory.h"
#include "fuzzcheck.h"
#include "hartreplies.h"
#include "hartunits.h"
#include "hartvalue.h"

#include <memory>

namespace {

void checkDecode(const std::uint8_t *bytes, int size, int length, const QString &separator)
{
    const kr::ReceivedBytes rx{bytes, size, length};
    const kr::Command3Reply reply = kr::decodeCommand3Reply(rx, separator);
    const std::optional<int> start = kr::findFrameStart(rx, kr::HartLongFrameFromSlave);
    FUZZ_CHECK(reply.found == start.has_value());
    if (!reply.found) {
        FUZZ_CHECK(reply.count == 0);
        return;
    }
    const int p = *start;
    int expectedCount = 1;
    if (p + 8 < size) {
        const int byteCount = bytes[p + 8];
        while (expectedCount < 4 && 5 * (expectedCount - 1) < byteCount - 11)
            ++expectedCount;
    }
    FUZZ_CHECK(reply.count == expectedCount);
    for (int i = 0; i < reply.count; ++i) {
        const kr::VariableUpdate &u = reply.updates[std::size_t(i)];
        FUZZ_CHECK(u.variable == i);
        const int unitAt = p + 15 + 5 * i;
        FUZZ_CHECK(u.unitItem.has_value() == (unitAt < size));
        if (u.unitItem) {
            FUZZ_CHECK(*u.unitItem >= 0 && *u.unitItem < kr::HartUnitItemCount);
            FUZZ_CHECK(*u.unitItem == kr::hartUnitItem(bytes[unitAt]));
        }
        FUZZ_CHECK(u.valueText.has_value() == (unitAt + 4 < size));
        if (u.valueText) {
            FUZZ_CHECK(u.valueText->size() <= kr::HartValueTextWidth);
            FUZZ_CHECK(*u.valueText == kr::hartValueText(bytes + unitAt + 1, separator));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    const int length = in.word() % (kr::ExchangeMemory::RxSize + 1);
    const QString separator = (in.byte() & 1) ? QStringLiteral(",") : QStringLiteral(".");

    constexpr int rxSize = kr::ExchangeMemory::RxSize;
    const std::unique_ptr<std::uint8_t[]> rx(new std::uint8_t[rxSize]());
    std::memcpy(rx.get(), in.rest(), std::min<std::size_t>(in.restSize(), rxSize));
    checkDecode(rx.get(), rxSize, length, separator);

    const std::unique_ptr<std::uint8_t[]> tight(new std::uint8_t[std::size_t(length)]);
    std::memcpy(tight.get(), rx.get(), std::size_t(length));
    checkDecode(tight.get(), length, length, separator);
    return 0;
}
