#pragma once
// Replies about the process and the loop: command 1 (primary variable),
// 2 (loop current and percent of range), 3 as far as its first field (the
// loop current; the variables after it are read by decodeCommand3Reply in
// hartreplies.h, as the window reads them), 7 (loop configuration, HART 6
// on) and 8 (the dynamic variables' classifications, HART 6 on). The reply
// lengths are the same in HART 5, 6 and 7; longer replies are read as far as
// these fields go. The floats are taken as sent: NaN and infinities included.
#include "hartreplydata.h"

#include <QString>
#include <array>
#include <cstdint>

namespace kr {

constexpr int Command1Bytes = 5;
constexpr int Command2Bytes = 8;
constexpr int Command3LoopCurrentBytes = 4;
constexpr int Command7Bytes = 2;
constexpr int Command8Bytes = 4;

struct HartPrimaryVariable {
    std::uint8_t unitCode = 0; // see hartengineeringunits.h
    float value = 0;
};

struct HartLoopCurrent {
    float milliamperes = 0;
    float percentOfRange = 0;
};

struct HartLoopConfiguration {
    std::uint8_t pollingAddress = 0;
    std::uint8_t loopCurrentMode = 0; // 0 disabled (the current stays fixed), 1 enabled
    bool loopCurrentEnabled() const { return loopCurrentMode == 1; }
};

// The classification code of the primary, secondary, tertiary and
// quaternary variable, in that order.
struct HartVariableClassifications {
    std::array<std::uint8_t, 4> codes{};
};

HartDecoded<HartPrimaryVariable> decodeCommand1Reply(const QByteArray &data);
HartDecoded<HartLoopCurrent> decodeCommand2Reply(const QByteArray &data);
// The loop current in milliamperes that command 3's reply begins with.
HartDecoded<float> decodeCommand3LoopCurrent(const QByteArray &data);
HartDecoded<HartLoopConfiguration> decodeCommand7Reply(const QByteArray &data);
HartDecoded<HartVariableClassifications> decodeCommand8Reply(const QByteArray &data);

// "temperature", "pressure", ... for a classification code; "not classified"
// for 0; "classification N" for one not in the table.
QString variableClassificationName(std::uint8_t code);
// "disabled", "enabled", or "mode N".
QString loopCurrentModeName(std::uint8_t code);

} // namespace kr
