#pragma once
// What the simulator's instruments must read, from the simulator's own model
// (kr_sim's HartInstrument, the code kr400m-sim runs): each channel's
// identity and unit codes exactly, and the range a variable stays within
// over the first minutes of a simulator's life (its slow sinusoid, the
// smaller wander and a totaliser's steady count), so that a value read at
// any moment of a test can be checked.
#include "hartinstrument.h"

#include <QString>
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

inline const char *variableName(int index)
{
    static const char *const names[4] = {"PV", "SV", "TV", "QV"};
    return names[index];
}

} // namespace exporter
