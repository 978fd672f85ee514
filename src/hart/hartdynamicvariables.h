#pragma once
// Command 3 (read dynamic variables and loop current) decoded as the other
// universal replies are (hartreplydata.h): the loop current, then the unit
// code and value of the primary variable and, as far as the instrument has
// them, the secondary, tertiary and quaternary. The reply may end after any
// whole variable; the bytes of a variable cut short at the end, and any
// beyond the fourth, are not read. The lengths are the same in HART 5, 6
// and 7. The floats are taken as sent: NaN and infinities included.
//
// (The window reads command 3 from its receive buffer as it shows it, with
// decodeCommand3Reply in hartreplies.h.)
#include "hartreplydata.h"

#include <QList>
#include <cstdint>

namespace kr {

constexpr int Command3Bytes = 9;          // loop current, then the primary variable's unit and value
constexpr int Command3VariableBytes = 5;  // each further variable's unit and value
constexpr int Command3MaxVariables = 4;

// One dynamic variable as command 3 gives it.
struct HartVariableValue {
    std::uint8_t unitCode = 0; // see hartengineeringunits.h
    float value = 0;
};

struct HartDynamicVariables {
    float loopCurrentMa = 0;
    QList<HartVariableValue> variables; // PV, SV, TV, QV in that order: 1 to 4 of them
};

HartDecoded<HartDynamicVariables> decodeCommand3Variables(const QByteArray &data);

} // namespace kr
