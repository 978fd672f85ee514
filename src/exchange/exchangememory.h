#pragma once
// The one 916-byte working array shared by the senders and the decoders:
//   bytes 0-2   HART device ID, byte 6 HART device type (the identity mirror)
//   bytes 8-511 FrameBuffer, where every outgoing frame is assembled
//   bytes 512-915 RxBytes, the last received chunk (never cleared)
#include <array>
#include <cstdint>

namespace kr {

struct ExchangeMemory {
    static constexpr int Size = 916;
    static constexpr int FrameOffset = 8;
    static constexpr int FrameSize = 504;
    static constexpr int RxOffset = 512;
    static constexpr int RxSize = 404;
    static constexpr int DeviceIdOffset = 0;
    static constexpr int DeviceTypeOffset = 6;

    std::array<std::uint8_t, Size> bytes{};

    std::uint8_t *frameBuffer() { return bytes.data() + FrameOffset; }
    const std::uint8_t *frameBuffer() const { return bytes.data() + FrameOffset; }
    std::uint8_t *rxBytes() { return bytes.data() + RxOffset; }
    const std::uint8_t *rxBytes() const { return bytes.data() + RxOffset; }
};

static_assert(ExchangeMemory::FrameOffset + ExchangeMemory::FrameSize == ExchangeMemory::RxOffset);
static_assert(ExchangeMemory::RxOffset + ExchangeMemory::RxSize == ExchangeMemory::Size);

} // namespace kr
