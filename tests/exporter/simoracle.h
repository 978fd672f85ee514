#pragma once
// What the simulator's instruments must read, from the simulator's own model
// (kr_sim's HartInstrument, the code kr400m-sim runs): each channel's
// identity and unit codes exactly, and the range a variable stays within
// over the first minutes of a simulator's life (its slow sinusoid, the
// smaller wander and a totaliser's steady count), so that a value read at
// any moment of a test can be checked. The loop current and the percent of
// range follow the primary variable over the instrument's range (the
// current held within 3.8 to 20.5 mA), and so does their swing.
#include "hartinstrument.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace exporter {

struct Swing {
    double low, high;
    bool contains(double v) const
    {
        const double slack = 1e-4 * std::max(1.0, std::abs(high));
        return v >= low - slack && v <= high + slack;
    }
};

// Over the simulator's first `seconds` of running.
inline Swing swingOf(int channel, int variable, double seconds = 900)
{
    const kr::sim::DynamicVariable v = kr::sim::HartInstrument::forChannel(channel).variables[size_t(variable)];
    const double reach = 1.15 * std::abs(v.amplitude);
    const double drift = v.driftPerS * seconds;
    return {v.base - reach + std::min(0.0, drift), v.base + reach + std::max(0.0, drift)};
}

// The primary variable's swing through the instrument's range: 100 (PV -
// LRV) / (URV - LRV).
inline Swing percentSwing(int channel, double seconds = 900)
{
    const kr::sim::HartInstrument h = kr::sim::HartInstrument::forChannel(channel);
    const Swing pv = swingOf(channel, 0, seconds);
    const auto percent = [&](double v) { return 100.0 * (v - h.rangeLow) / (h.rangeHigh - h.rangeLow); };
    return {percent(pv.low), percent(pv.high)};
}

// 4 + 16 (PV - LRV) / (URV - LRV) mA, held within 3.8 to 20.5 mA.
inline Swing loopCurrentSwing(int channel, double seconds = 900)
{
    const Swing percent = percentSwing(channel, seconds);
    const auto mA = [](double p) { return std::clamp(4.0 + 16.0 * p / 100.0, 3.8, 20.5); };
    return {mA(percent.low), mA(percent.high)};
}

// The tag as the instrument holds it, without its padding blanks.
inline QString tagOf(int channel)
{
    return QString::fromLatin1(kr::sim::HartInstrument::forChannel(channel).tag).trimmed();
}

inline const char *variableName(int index)
{
    static const char *const names[4] = {"PV", "SV", "TV", "QV"};
    return names[index];
}

} // namespace exporter
