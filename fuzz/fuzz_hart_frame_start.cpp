// The HART frame-start search (kr::findFrameStart) over the 404 bytes of
// RxBytes with any counted length, and over a buffer that ends right at the
// counted length. The buffers are separate heap blocks of exactly their size,
// so AddressSanitizer reports any read past them. Properties: a reported
// position k lies below the length, its pair (0xFF, delimiter) is at k and
// k + 1, k + 1 is at most the length and inside the buffer, and no earlier
// position holds the pair; without a result no such position exists.
#include "exchangememory.h"
#include "fuzzcheck.h"
#include "hartreplies.h"

#include <memory>

namespace {

void checkSearch(const std::uint8_t *bytes, int size, int length, std::uint8_t delimiter)
{
    const kr::ReceivedBytes rx{bytes, size, length};
    const std::optional<int> k = kr::findFrameStart(rx, delimiter);
    int expected = -1;
    for (int j = 0; j < length && j + 1 < size; ++j) {
        if (bytes[j] == 0xFF && bytes[j + 1] == delimiter) {
            expected = j;
            break;
        }
    }
    if (!k) {
        FUZZ_CHECK(expected < 0);
        return;
    }
    FUZZ_CHECK(*k >= 0 && *k < length && *k + 1 <= length && *k + 1 < size);
    FUZZ_CHECK(bytes[*k] == 0xFF && bytes[*k + 1] == delimiter);
    FUZZ_CHECK(*k == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    const std::uint8_t choice = in.byte();
    const std::uint8_t delimiter = choice == 0 ? kr::HartShortFrameFromSlave : choice == 1 ? kr::HartLongFrameFromSlave : choice;
    const int length = in.word() % (kr::ExchangeMemory::RxSize + 1);

    constexpr int rxSize = kr::ExchangeMemory::RxSize;
    const std::unique_ptr<std::uint8_t[]> rx(new std::uint8_t[rxSize]());
    std::memcpy(rx.get(), in.rest(), std::min<std::size_t>(in.restSize(), rxSize));
    checkSearch(rx.get(), rxSize, length, delimiter);

    // The same bytes in a buffer that holds only the counted length.
    const std::unique_ptr<std::uint8_t[]> tight(new std::uint8_t[std::size_t(length)]);
    std::memcpy(tight.get(), rx.get(), std::size_t(length));
    checkSearch(tight.get(), length, length, delimiter);
    return 0;
}
