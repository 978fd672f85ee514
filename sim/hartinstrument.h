#pragma once
// One simulated HART field instrument behind a gateway channel: its identity,
// four dynamic variables that move slowly with time, and its answers to
// command 0 (identity) and command 3 (dynamic variables and loop current).
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace kr::sim {

struct DynamicVariable {
    quint8 unit = 0;          // HART engineering-unit code
    double base = 0;          // centre value
    double amplitude = 0;     // swing of the slow sinusoid
    double periodS = 60;      // its period in seconds
    double phase = 0;         // radians
    double driftPerS = 0;     // steady change per second (a totaliser counts up)
    double value(double t) const;
};

class HartInstrument {
public:
    // The instrument wired to gateway channel 1 to 32; every channel has its
    // own identity.
    static HartInstrument forChannel(int channel);

    quint8 manufacturerId = 0;
    quint8 deviceType = 0;
    quint8 preambleCount = 5;   // preambles it sends and asks for
    quint32 deviceId = 0;       // 24 bits
    quint8 deviceRevision = 1;
    quint8 softwareRevision = 1;
    std::array<DynamicVariable, 4> variables{};
    double rangeLow = 0, rangeHigh = 100;   // primary variable range for 4..20 mA

    float value(int index, double t) const { return float(variables[size_t(index)].value(t)); }
    float loopCurrent(double t) const;

    // The five bytes a master puts in a long address to reach this
    // instrument, with its master bit (0x80 primary, 0x00 secondary).
    QByteArray longAddress(bool primaryMaster) const;

    // The reply to one frame (preambles included, no pass-through header),
    // or none; `why` says in a few words what happened.
    std::optional<QByteArray> answer(const QByteArray &frame, double t, QString *why) const;

    QByteArray command0Data() const;
    QByteArray command3Data(double t) const;
};

} // namespace kr::sim
