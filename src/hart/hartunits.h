#pragma once
// HartUnitTable: HART engineering-unit codes to the item index of the unit
// lists (77 items). A code that no item carries selects the last item,
// "other".
#include <QStringList>

#include <array>
#include <cstdint>

namespace kr {

constexpr int HartUnitItemCount = 77;
constexpr int HartUnitOtherItem = 76;

// The unit code each item 0 to 75 stands for. Item 55 (metric tons per
// minute) carries HART's code 77; code 75 (kilograms per hour) names no item.
extern const std::array<std::uint8_t, HartUnitOtherItem> HartUnitTable;

int hartUnitItem(std::uint8_t unitCode);

// The names of the 77 items as the window's unit lists show them.
const QStringList &hartUnitNames();

} // namespace kr
