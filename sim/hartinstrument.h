#pragma once
// One simulated HART field instrument behind a gateway channel: its identity
// (unchanged since the first simulator: manufacturer, device type, preambles,
// device ID, four dynamic variables and their units), its configuration (tag,
// descriptor, date, message, long tag, range, sensor, damping, alarm and
// write protection), its status bits, and whether it speaks HART 5 or HART 7.
// `answer` takes one request frame apart, checks that it is meant for this
// instrument, and lets hartcommands answer it; writes change the instrument.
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

// Bits of the field-device status byte that follows the response code.
enum DeviceStatusBit : quint8 {
    StatusMalfunction = 0x80,
    StatusConfigurationChanged = 0x40,
    StatusMoreStatusAvailable = 0x10,
};

class HartInstrument {
public:
    // The instrument wired to gateway channel 1 to 32; every channel has its
    // own identity, tag and configuration.
    static HartInstrument forChannel(int channel);

    // Identity.
    quint8 manufacturerId = 0;
    quint8 deviceType = 0;
    quint8 preambleCount = 5;   // preambles it sends and asks for
    quint32 deviceId = 0;       // 24 bits
    quint8 deviceRevision = 1;
    quint8 softwareRevision = 1;
    int hartRevision = 5;       // universal command revision: 5 or 7
    std::array<DynamicVariable, 4> variables{};

    // Configuration. Texts are kept unpacked, blank-padded to their length
    // (the long tag zero-padded).
    double rangeLow = 0, rangeHigh = 100;   // PV range in the PV's unit: 4..20 mA
    QByteArray tag;              // 8 characters of packed ASCII's set
    QByteArray descriptor;       // 16
    std::array<quint8, 3> date{1, 1, 124};   // day, month, year - 1900
    QByteArray message;          // 32
    QByteArray longTag;          // 32 bytes of ISO Latin-1; HART 6 and later
    quint32 finalAssemblyNumber = 0;   // 24 bits
    quint32 sensorSerial = 0;          // 24 bits
    float sensorLow = 0, sensorHigh = 0, minimumSpan = 0;   // in the range unit
    quint8 alarmSelection = 0;   // 0 high, 1 low
    quint8 transferFunction = 0; // 0 linear
    float damping = 0;           // seconds
    quint8 privateLabel = 0;     // distributor code

    // Status and protection; the options of kr400m-sim set them.
    bool malfunction = false;
    bool configurationChanged = false;
    bool moreStatus = false;
    bool writeProtected = false;
    quint16 configurationChanges = 0;   // HART 7's configuration change counter

    quint8 rangeUnit() const { return variables[0].unit; }
    float value(int index, double t) const { return float(variables[size_t(index)].value(t)); }
    // 4 + 16 (PV - LRV) / (URV - LRV) mA, held within 3.8 to 20.5 mA.
    float loopCurrent(double t) const;
    // 100 (PV - LRV) / (URV - LRV), not held: it may leave 0..100.
    float percentOfRange(double t) const;
    quint8 deviceStatus() const;
    // A write took effect: the status bit, and HART 7's counter.
    void noteConfigurationChange();

    // The five bytes a master puts in a long address to reach this
    // instrument, with its master bit (0x80 primary, 0x00 secondary).
    QByteArray longAddress(bool primaryMaster) const;

    // The reply to one frame (preambles included, no pass-through header),
    // or none; `why` says in a few words what happened.
    std::optional<QByteArray> answer(const QByteArray &frame, double t, QString *why);
};

} // namespace kr::sim
