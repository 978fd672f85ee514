/*
 * Maps HART engineering-unit codes to positions in the window's unit lists, and those positions to
 * display names. HartUnitTable holds the code of item i at index i; hartUnitItem searches it, and
 * hartUnitNames gives the label for each item. Both must keep the same order, and the names list
 * has one extra last entry for codes no item carries.
 */
#include "hartunits.h"

#include <QStringList>

#include <algorithm>

namespace kr {

// The ranges in the comments are item indices, 76 entries in all; the array size HartUnitOtherItem
// leaves no slot for the other item. A code listed twice would map only to its first position.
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

// A linear search over the 76 entries; for example, code 57 gives item 75, and a code missing from
// the table gives 76, the other item.
int hartUnitItem(std::uint8_t unitCode)
{
    const auto it = std::find(HartUnitTable.begin(), HartUnitTable.end(), unitCode);
    return it == HartUnitTable.end() ? HartUnitOtherItem : int(it - HartUnitTable.begin());
}

// Built once on the first call and holding 77 names: name i labels HartUnitTable entry i, and name
// 76 is "other". Adding a unit therefore means adding it to both lists at the same position.
const QStringList &hartUnitNames()
{
    static const QStringList names{
        QStringLiteral("inH20"), QStringLiteral("inhg"), QStringLiteral("FtH20"), QStringLiteral("mmH20"),
        QStringLiteral("mmHg"), QStringLiteral("psi"), QStringLiteral("bar"), QStringLiteral("mbar"),
        QStringLiteral("Pa"), QStringLiteral("KPa"), QStringLiteral("ATM"), QStringLiteral("MPa"),
        QStringLiteral("\u2103") /* degree Celsius */, QStringLiteral("\u2109") /* degree Fahrenheit */,
        QStringLiteral("R"), QStringLiteral("Kelvin"),
        QStringLiteral("CuFt_min"), QStringLiteral("gal_min"), QStringLiteral("l_min"), QStringLiteral("CuMtr_hr"),
        QStringLiteral("l_s"), QStringLiteral("Cuft_s"), QStringLiteral("CuMtr_s"), QStringLiteral("CuMtr_min"),
        QStringLiteral("gal_hr"), QStringLiteral("l_hr"), QStringLiteral("ft_s"), QStringLiteral("mtr_s"),
        QStringLiteral("in_s"), QStringLiteral("in_min"), QStringLiteral("ft_min"), QStringLiteral("mtr_hr"),
        QStringLiteral("gal"), QStringLiteral("liter"), QStringLiteral("CuMtr"), QStringLiteral("bbl"),
        QStringLiteral("CuYd"), QStringLiteral("CuFt"), QStringLiteral("CuIn"), QStringLiteral("bbl_liq"),
        QStringLiteral("ft"), QStringLiteral("M"), QStringLiteral("in"), QStringLiteral("cm"),
        QStringLiteral("mm"), QStringLiteral("gram"), QStringLiteral("kg"), QStringLiteral("MetTon"),
        QStringLiteral("lb"), QStringLiteral("ounce"), QStringLiteral("g_s"), QStringLiteral("g_min"),
        QStringLiteral("g_hr"), QStringLiteral("kg_s"), QStringLiteral("kg_min"), QStringLiteral("metTOM_min"),
        QStringLiteral("metton_hr"), QStringLiteral("lb_s"), QStringLiteral("lb_min"), QStringLiteral("lb_hr"),
        QStringLiteral("g_CuCM"), QStringLiteral("KG_CuMtr"), QStringLiteral("lb_gal"), QStringLiteral("lb_Cuft"),
        QStringLiteral("g_ml"), QStringLiteral("kb_l"), QStringLiteral("g_l"), QStringLiteral("centi_stokes"),
        QStringLiteral("cpoise"), QStringLiteral("mewtom_meter"), QStringLiteral("deka_therm"),
        QStringLiteral("foot_pound_force"), QStringLiteral("kilo_watt_hour"), QStringLiteral("mega_joule"),
        QStringLiteral("british_thermal_unit"), QStringLiteral("%"), QStringLiteral("other"),
    };
    return names;
}

} // namespace kr
