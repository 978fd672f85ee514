/*
 * Maps a one-byte HART unit code to a HartEngineeringUnit by bisecting a constant table of units
 * sorted by code, and falls back to range checks for the codes the table leaves out.
 * hartUnitSymbol builds on that lookup to pick the short text shown beside a value, and
 * hartEngineeringUnitCount reports how many rows the table has. The table is the only state the
 * functions share and it never changes, so they can be called in any order.
 */
#include "hartengineeringunits.h"

#include <algorithm>
#include <iterator>

namespace kr {

namespace {

// One table row: the code the lookup bisects on, plus the symbol and name that the lookup turns
// into QStrings.
struct UnitEntry {
    std::uint8_t code;
    const char *symbol; // UTF-8
    const char *name;
};

// Ascending by code, so that a lookup can bisect.
const UnitEntry units[] = {
    {1, "inH2O (68 °F)", "inches of water at 68 °F"},
    {2, "inHg (0 °C)", "inches of mercury at 0 °C"},
    {3, "ftH2O (68 °F)", "feet of water at 68 °F"},
    {4, "mmH2O (68 °F)", "millimetres of water at 68 °F"},
    {5, "mmHg (0 °C)", "millimetres of mercury at 0 °C"},
    {6, "psi", "pounds per square inch"},
    {7, "bar", "bars"},
    {8, "mbar", "millibars"},
    {9, "g/cm²", "grams per square centimetre"},
    {10, "kg/cm²", "kilograms per square centimetre"},
    {11, "Pa", "pascals"},
    {12, "kPa", "kilopascals"},
    {13, "torr", "torr"},
    {14, "atm", "atmospheres"},
    {15, "ft³/min", "cubic feet per minute"},
    {16, "gal/min", "US gallons per minute"},
    {17, "L/min", "litres per minute"},
    {18, "ImpGal/min", "imperial gallons per minute"},
    {19, "m³/h", "cubic metres per hour"},
    {20, "ft/s", "feet per second"},
    {21, "m/s", "metres per second"},
    {22, "gal/s", "US gallons per second"},
    {23, "Mgal/d", "million US gallons per day"},
    {24, "L/s", "litres per second"},
    {25, "ML/d", "million litres per day"},
    {26, "ft³/s", "cubic feet per second"},
    {27, "ft³/d", "cubic feet per day"},
    {28, "m³/s", "cubic metres per second"},
    {29, "m³/d", "cubic metres per day"},
    {30, "ImpGal/h", "imperial gallons per hour"},
    {31, "ImpGal/d", "imperial gallons per day"},
    {32, "°C", "degrees Celsius"},
    {33, "°F", "degrees Fahrenheit"},
    {34, "°R", "degrees Rankine"},
    {35, "K", "kelvin"},
    {36, "mV", "millivolts"},
    {37, "Ω", "ohms"},
    {38, "Hz", "hertz"},
    {39, "mA", "milliamperes"},
    {40, "gal", "US gallons"},
    {41, "L", "litres"},
    {42, "ImpGal", "imperial gallons"},
    {43, "m³", "cubic metres"},
    {44, "ft", "feet"},
    {45, "m", "metres"},
    {46, "bbl", "barrels (42 US gallons)"},
    {47, "in", "inches"},
    {48, "cm", "centimetres"},
    {49, "mm", "millimetres"},
    {50, "min", "minutes"},
    {51, "s", "seconds"},
    {52, "h", "hours"},
    {53, "d", "days"},
    {54, "cSt", "centistokes"},
    {55, "cP", "centipoise"},
    {56, "µS", "microsiemens"},
    {57, "%", "percent"},
    {58, "V", "volts"},
    {59, "pH", "pH"},
    {60, "g", "grams"},
    {61, "kg", "kilograms"},
    {62, "t", "metric tons"},
    {63, "lb", "pounds"},
    {64, "STon", "short tons"},
    {65, "LTon", "long tons"},
    {66, "mS/cm", "millisiemens per centimetre"},
    {67, "µS/cm", "microsiemens per centimetre"},
    {68, "N", "newtons"},
    {69, "N·m", "newton metres"},
    {70, "g/s", "grams per second"},
    {71, "g/min", "grams per minute"},
    {72, "g/h", "grams per hour"},
    {73, "kg/s", "kilograms per second"},
    {74, "kg/min", "kilograms per minute"},
    {75, "kg/h", "kilograms per hour"},
    {76, "kg/d", "kilograms per day"},
    {77, "t/min", "metric tons per minute"},
    {78, "t/h", "metric tons per hour"},
    {79, "t/d", "metric tons per day"},
    {80, "lb/s", "pounds per second"},
    {81, "lb/min", "pounds per minute"},
    {82, "lb/h", "pounds per hour"},
    {83, "lb/d", "pounds per day"},
    {84, "STon/min", "short tons per minute"},
    {85, "STon/h", "short tons per hour"},
    {86, "STon/d", "short tons per day"},
    {87, "LTon/h", "long tons per hour"},
    {88, "LTon/d", "long tons per day"},
    {89, "Dth", "dekatherms"},
    {90, "SGU", "specific gravity units"},
    {91, "g/cm³", "grams per cubic centimetre"},
    {92, "kg/m³", "kilograms per cubic metre"},
    {93, "lb/gal", "pounds per US gallon"},
    {94, "lb/ft³", "pounds per cubic foot"},
    {95, "g/mL", "grams per millilitre"},
    {96, "kg/L", "kilograms per litre"},
    {97, "g/L", "grams per litre"},
    {98, "lb/in³", "pounds per cubic inch"},
    {99, "STon/yd³", "short tons per cubic yard"},
    {100, "°Tw", "degrees Twaddell"},
    {101, "°Bx", "degrees Brix"},
    {102, "°Bé heavy", "degrees Baumé heavy"},
    {103, "°Bé light", "degrees Baumé light"},
    {104, "°API", "degrees API"},
    {105, "% sol/wt", "percent solids by weight"},
    {106, "% sol/vol", "percent solids by volume"},
    {107, "°Balling", "degrees Balling"},
    {108, "proof/vol", "proof by volume"},
    {109, "proof/mass", "proof by mass"},
    {110, "bu", "bushels"},
    {111, "yd³", "cubic yards"},
    {112, "ft³", "cubic feet"},
    {113, "in³", "cubic inches"},
    {114, "in/s", "inches per second"},
    {115, "in/min", "inches per minute"},
    {116, "ft/min", "feet per minute"},
    {117, "°/s", "degrees per second"},
    {118, "rev/s", "revolutions per second"},
    {119, "rpm", "revolutions per minute"},
    {120, "m/h", "metres per hour"},
    {121, "Nm³/h", "normal cubic metres per hour"},
    {122, "NL/h", "normal litres per hour"},
    {123, "SCFM", "standard cubic feet per minute"},
    {124, "bbl liq", "liquid barrels (31.5 US gallons)"},
    {125, "oz", "ounces"},
    {126, "ft·lbf", "foot pounds force"},
    {127, "kW", "kilowatts"},
    {128, "kWh", "kilowatt hours"},
    {129, "hp", "horsepower"},
    {130, "ft³/h", "cubic feet per hour"},
    {131, "m³/min", "cubic metres per minute"},
    {132, "bbl/s", "barrels per second"},
    {133, "bbl/min", "barrels per minute"},
    {134, "bbl/h", "barrels per hour"},
    {135, "bbl/d", "barrels per day"},
    {136, "gal/h", "US gallons per hour"},
    {137, "ImpGal/s", "imperial gallons per second"},
    {138, "L/h", "litres per hour"},
    {139, "ppm", "parts per million"},
    {140, "Mcal/h", "megacalories per hour"},
    {141, "MJ/h", "megajoules per hour"},
    {142, "BTU/h", "British thermal units per hour"},
    {143, "°", "degrees"},
    {144, "rad", "radians"},
    {145, "inH2O (60 °F)", "inches of water at 60 °F"},
    {146, "µg/L", "micrograms per litre"},
    {147, "µg/m³", "micrograms per cubic metre"},
    {148, "% Cs", "percent consistency"},
    {149, "vol%", "volume percent"},
    {150, "% steam", "percent steam quality"},
    {151, "ft in 16ths", "feet, inches and sixteenths"},
    {152, "ft³/lb", "cubic feet per pound"},
    {153, "pF", "picofarads"},
    {154, "mL/L", "millilitres per litre"},
    {155, "µL/L", "microlitres per litre"},
    {156, "dB", "decibels"},
    {160, "°P", "percent Plato"},
    {161, "%LEL", "percent of the lower explosion level"},
    {162, "Mcal", "megacalories"},
    {163, "kΩ", "kilohms"},
    {164, "MJ", "megajoules"},
    {165, "BTU", "British thermal units"},
    {166, "Nm³", "normal cubic metres"},
    {167, "NL", "normal litres"},
    {168, "SCF", "standard cubic feet"},
    {169, "ppb", "parts per billion"},
    {235, "gal/d", "US gallons per day"},
    {236, "hL", "hectolitres"},
    {237, "MPa", "megapascals"},
    {238, "inH2O (4 °C)", "inches of water at 4 °C"},
    {239, "mmH2O (4 °C)", "millimetres of water at 4 °C"},
};

} // namespace

// Builds the description of one code. The result starts as NotInTable with only the code set, and
// each branch below fills in the kind and text. Symbol stays empty for every kind except Unit.
HartEngineeringUnit hartEngineeringUnit(std::uint8_t code)
{
    HartEngineeringUnit u;
    u.code = code;
    // lower_bound needs the table in ascending code order. It returns the first row whose code is
    // not less than the one sought, so a hit still has to be confirmed by equality. For 157, which
    // the table skips, it lands on the row for 160 and the check fails.
    const auto it = std::lower_bound(std::begin(units), std::end(units), code,
                                     [](const UnitEntry &e, std::uint8_t c) { return e.code < c; });
    // A table hit is tried before the ranges. The table holds no code in 170-219 or 240-253, so
    // the range tests only ever see codes the table lacks.
    if (it != std::end(units) && it->code == code) {
        u.kind = HartEngineeringUnit::Kind::Unit;
        // fromUtf8 is needed because symbols such as °C, Ω and µS hold characters outside ASCII.
        u.symbol = QString::fromUtf8(it->symbol);
        u.name = QString::fromUtf8(it->name);
    } else if (code >= 170 && code <= 219) {
        u.kind = HartEngineeringUnit::Kind::Expanded;
        u.name = QStringLiteral("expanded unit code %1 (its unit depends on the variable's classification)").arg(code);
    } else if (code >= 240 && code <= 249) {
        u.kind = HartEngineeringUnit::Kind::ManufacturerSpecific;
        u.name = QStringLiteral("manufacturer-specific unit code %1").arg(code);
    } else if (code >= 250 && code <= 253) {
        // Indexed by code - 250, so 250 gives "not used" and 252 gives "unknown". The range test
        // above keeps the index within the four entries.
        static const char *const reserved[] = {"not used", "none", "unknown", "special"};
        u.kind = HartEngineeringUnit::Kind::Reserved;
        // These four strings are plain ASCII, so reading them as Latin-1 leaves them unchanged.
        u.name = QString::fromLatin1(reserved[code - 250]);
    } else {
        // Every remaining code, such as 0, 157-159, 220-234, 254 and 255, keeps the default
        // NotInTable kind and only gets a name.
        u.name = QStringLiteral("unit code %1 (not in the table)").arg(code);
    }
    return u;
}

// Returns the symbol for a table hit, such as "°C" for 32, and otherwise the name, such as
// "unknown" for 252. Every branch above sets one of the two, so the text returned is never empty.
QString hartUnitSymbol(std::uint8_t code)
{
    const HartEngineeringUnit u = hartEngineeringUnit(code);
    return u.known() ? u.symbol : u.name;
}

// Counts table rows only, not the expanded, manufacturer or reserved ranges. std::size works here
// because units is a real array, not a pointer.
int hartEngineeringUnitCount()
{
    return int(std::size(units));
}

} // namespace kr
