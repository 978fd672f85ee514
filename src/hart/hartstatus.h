#pragma once
// The two status bytes in front of every HART reply's data, named: the
// response code (a communication-error summary when its top bit is set, a
// command response code otherwise) and the field device status. Every bit and
// code has a stable machine name (for JSON keys) and a human name; this file
// is the one place both are written, so every face words them alike.
//
// Command response codes fall into classes: 0 is success; a warning code
// (8, 14, 24-27, 30, 31, 96-127) still comes with the reply's data; an error
// code (every other one) comes without. Codes 8-15, 17-23, 28-31 and 65-127
// mean different things for different commands: those known for the commands
// this program decodes are named, any other is named by its number and class.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kr {

// One named bit of a status byte. sinceRevision: the first universal revision
// that defines it (a bit is only named for instruments of that revision or
// later).
struct HartBitName {
    std::uint8_t mask = 0;
    const char *key = "";  // machine name, e.g. "device_malfunction"
    const char *text = ""; // human name, e.g. "device malfunction"
    int sinceRevision = 5;
};
using HartBitTable = std::vector<HartBitName>;

// The set bits of value that the table names for the revision, in table order.
QList<HartBitName> namedBits(std::uint8_t value, const HartBitTable &table, int universalRevision = 5);
// The set bits of value that the table does not name for the revision.
std::uint8_t unnamedBits(std::uint8_t value, const HartBitTable &table, int universalRevision = 5);

// The field device status byte's eight bits.
enum HartDeviceStatusBit : std::uint8_t {
    DeviceMalfunction = 0x80,
    ConfigurationChanged = 0x40,
    ColdStart = 0x20,
    MoreStatusAvailable = 0x10,
    LoopCurrentFixed = 0x08,
    LoopCurrentSaturated = 0x04,
    NonPrimaryVariableOutOfLimits = 0x02,
    PrimaryVariableOutOfLimits = 0x01,
};
// Most significant first.
const HartBitTable &deviceStatusBitTable();

// The communication-error bits of a response code with its top bit set
// (0x01 and 0x04 are undefined), most significant first.
constexpr std::uint8_t HartCommunicationErrorFlag = 0x80;
const HartBitTable &communicationErrorBitTable();

// The field device status as a value.
struct HartDeviceStatus {
    std::uint8_t bits = 0;
    bool has(HartDeviceStatusBit bit) const { return (bits & bit) != 0; }
    QList<HartBitName> set() const { return namedBits(bits, deviceStatusBitTable()); }
};

enum class HartResponseClass {
    Success,
    Warning,            // the data follow
    Error,              // no data follow
    CommunicationError, // top bit set: the instrument did not take the request
};

struct HartResponseCode {
    std::uint8_t code = 0;
    HartResponseClass kind = HartResponseClass::Success;
    QString key;  // e.g. "command_not_implemented", "warning_14", "communication_error"
    QString text; // e.g. "command not implemented"; a communication error lists its bits
};

// The class of a response code.
HartResponseClass responseCodeClass(std::uint8_t code);
// The response code named, for the command it answers (-1 when not known:
// codes whose meaning depends on the command are then named by number).
HartResponseCode describeResponseCode(std::uint8_t code, int command = -1);

} // namespace kr
