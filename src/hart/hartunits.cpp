#include "hartunits.h"

#include <algorithm>

namespace kr {

const std::array<std::uint8_t, HartUnitOtherItem> HartUnitTable = {
    1,   2,   3,   4,   5,   6,   7,   8,   11,  12,  14,  237, // pressure 0-11
    32,  33,  34,  35,                                         // temperature 12-15
    15,  16,  17,  19,  24,  26,  28,  131, 136, 138,           // volume flow 16-25
    20,  21,  114, 115, 116, 120,                              // velocity 26-31
    40,  41,  43,  46,  111, 112, 113, 124,                    // volume 32-39
    44,  45,  47,  48,  49,                                    // length 40-44
    60,  61,  62,  63,  125,                                   // mass 45-49
    70,  71,  72,  73,  74,  77,  78,  80,  81,  82,           // mass flow 50-59
    91,  92,  93,  94,  95,  96,  97,                          // density 60-66
    54,  55,  69,  89,  126, 128, 164, 165,                    // viscosity, torque, energy 67-74
    57,                                                        // percent 75
};

int hartUnitItem(std::uint8_t unitCode)
{
    const auto it = std::find(HartUnitTable.begin(), HartUnitTable.end(), unitCode);
    return it == HartUnitTable.end() ? HartUnitOtherItem : int(it - HartUnitTable.begin());
}

} // namespace kr
