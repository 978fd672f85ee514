// The channel-count rule (kr::ApplyChannelCount) on the characters 9 and 10
// of any reply, as each receive handler takes them (serial: from the text
// cut at 255 characters; TCP: offsets 8 and 9 of the 404-byte copy, where a
// short reply leaves bytes of an earlier one), and on raw inputs of any
// length. Properties: always the same eleven controls in the same order,
// never "Set(1-16)"; only "08", "16" and "32" show any channel group, and
// then exactly 1, 2 or 4 of them, the first groups first; every other input
// hides all four groups and "Query(1-16)".
#include "exchangememory.h"
#include "fuzzcheck.h"
#include "gatewayreplies.h"

#include <algorithm>

namespace {

using kr::Visibility;

void checkRule(const QByteArray &characters)
{
    const QList<kr::VisibilityChange> changes = kr::ApplyChannelCount(characters);
    static const char *const order[] = {"GroupBox5", "GroupBox7", "GroupBox9", "GroupBox11", "Label10", "Label16",
                                        "Label53",   "Label72",   "Button12",  "Button4",    "Button5"};
    FUZZ_CHECK(changes.size() == 11);
    for (int i = 0; i < 11; ++i)
        FUZZ_CHECK(changes[i].control == QLatin1String(order[i]));

    const int groups = characters == "08" ? 1 : characters == "16" ? 2 : characters == "32" ? 4 : 0;
    for (int g = 0; g < 4; ++g)
        FUZZ_CHECK(changes[g].visibility == (g < groups ? Visibility::Show : Visibility::Hide));
    // The upper half's headings and buttons go with groups 17-32.
    for (int i = 6; i < 10; ++i)
        FUZZ_CHECK(changes[i].visibility == (groups == 4 ? Visibility::Show : Visibility::Hide));
    FUZZ_CHECK(changes[10].visibility == (groups == 0 ? Visibility::Hide : Visibility::Keep));
    FUZZ_CHECK(changes[4].visibility == (groups == 1 ? Visibility::Show : Visibility::Keep));
    FUZZ_CHECK(changes[5].visibility == (groups == 2 || groups == 4 ? Visibility::Keep : Visibility::Hide));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    checkRule(input);

    // Serial: characters 9 and 10 of the text, which holds at most 255.
    const QByteArray serial = input.left(255).mid(8, 2);
    FUZZ_CHECK(serial.size() == std::clamp<qsizetype>(input.size() - 8, 0, 2));
    checkRule(serial);

    // TCP: offsets 8 and 9 of the byte copy; the first half of the input is an
    // earlier reply, the second half the one now received.
    kr::ExchangeMemory memory;
    const QByteArray earlier = input.left(input.size() / 2), now = input.mid(input.size() / 2);
    for (const QByteArray &chunk : {earlier, now})
        std::memcpy(memory.rxBytes(), chunk.constData(), std::min<std::size_t>(std::size_t(chunk.size()), kr::ExchangeMemory::RxSize));
    const QByteArray tcp(reinterpret_cast<const char *>(memory.rxBytes()) + 8, 2);
    for (int i = 0; i < 2; ++i)
        FUZZ_CHECK(tcp[i] == (now.size() > 8 + i ? now[8 + i] : earlier.size() > 8 + i ? earlier[8 + i] : '\0'));
    checkRule(tcp);
    return 0;
}
