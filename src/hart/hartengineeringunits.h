#pragma once
// HART's engineering-unit codes, all of them, each with its symbol and name:
// 37 is the ohm (Ω), 32 the degree Celsius (°C), 7 the bar, 57 percent. For
// every face that shows a unit code except the window's four unit lists,
// which keep their own 77 entries (hartunits.h).
//
// Besides the units: 170-219 are expanded codes whose unit depends on the
// variable's classification, 240-249 belong to the manufacturer, 250-253
// are "not used", "none", "unknown" and "special". Every other code (0,
// 157-159, 220-234, 254, 255) is not in the table and is reported as such,
// never guessed.
#include <QString>
#include <cstdint>

namespace kr {

struct HartEngineeringUnit {
    enum class Kind {
        Unit,                 // symbol and name say what it is
        Expanded,             // 170-219: the classification decides
        ManufacturerSpecific, // 240-249
        Reserved,             // 250-253: not used, none, unknown, special
        NotInTable,
    };
    std::uint8_t code = 0;
    Kind kind = Kind::NotInTable;
    QString symbol; // "°C"; empty unless kind is Unit
    QString name;   // "degrees Celsius"; for the others what the code is, e.g. "unit code 222 (not in the table)"
    bool known() const { return kind == Kind::Unit; }
};

HartEngineeringUnit hartEngineeringUnit(std::uint8_t code);

// The symbol for a known unit, else the name: what a face shows beside a value.
QString hartUnitSymbol(std::uint8_t code);

// How many codes are units with a symbol (for the tests).
int hartEngineeringUnitCount();

} // namespace kr
