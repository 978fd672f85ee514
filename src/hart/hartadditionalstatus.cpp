/*
 * Holds the raw command 48 status bytes together with the revision they were read for, and names
 * the standard bits from HART 6 on. decodeCommand48Reply checks the length that the revision
 * needs, then keeps up to 25 bytes. The accessors read single standard bytes, and namedBits turns
 * two of them into bit names through the two tables.
 */
#include "hartadditionalstatus.h"

namespace kr {

const HartBitTable &extendedDeviceStatusBitTable()
{
    static const HartBitTable table{
        {0x20, "function_check", "function check", 7},
        {0x10, "outside_rated_conditions", "outside rated conditions", 7}, // NAMUR NE 107
        {0x08, "failure", "failure", 7},
        {0x04, "critical_power_failure", "critical power failure", 6},
        {0x02, "device_variable_alert", "device variable alert", 6},
        {0x01, "maintenance_required", "maintenance required", 6},
    };
    return table;
}

const HartBitTable &standardizedStatus0BitTable()
{
    static const HartBitTable table{
        {0x80, "device_configuration_locked", "device configuration locked", 7},
        {0x40, "electronic_defect", "electronic defect", 6},
        {0x20, "environmental_conditions_out_of_range", "environmental conditions out of range", 6},
        {0x10, "power_supply_out_of_range", "power supply conditions out of range", 6},
        {0x08, "watchdog_reset_executed", "watchdog reset executed", 6},
        {0x04, "volatile_memory_defect", "volatile memory defect", 6},
        {0x02, "non_volatile_memory_defect", "non-volatile memory defect", 6},
        {0x01, "simulation_active", "simulation active", 6},
    };
    return table;
}

std::optional<std::uint8_t> HartAdditionalStatus::standardByte(int at) const
{
    // Gives nothing before HART 6, and nothing for a byte the reply stopped short of: a nine-byte
    // reply has bytes 6-8 but not byte 9.
    if (universalRevision < 6 || at >= bytes.size())
        return std::nullopt;
    return std::uint8_t(bytes[at]);
}

QByteArray HartAdditionalStatus::deviceSpecific() const
{
    if (universalRevision < 6)
        return bytes;
    // Skips the standard bytes 6-13. A 25-byte reply gives 6 + 11 = 17 bytes, and a 9-byte reply
    // gives only its first 6.
    return bytes.left(6) + bytes.mid(14);
}

QList<HartBitName> HartAdditionalStatus::namedBits() const
{
    QList<HartBitName> out;
    if (const auto b = extendedDeviceStatus())
        out << kr::namedBits(*b, extendedDeviceStatusBitTable(), universalRevision);
    if (const auto b = standardizedStatus0())
        out << kr::namedBits(*b, standardizedStatus0BitTable(), universalRevision);
    return out;
}

HartDecoded<HartAdditionalStatus> decodeCommand48Reply(const QByteArray &data, int universalRevision)
{
    auto r = startDecoding<HartAdditionalStatus>(data, command48NeededBytes(universalRevision));
    if (!r.readable())
        return r;
    HartAdditionalStatus s;
    // The status bytes follow the two leading bytes, as in the other decoders; bytes past the 25th
    // are dropped.
    s.bytes = data.mid(2, Command48MaxBytes);
    s.universalRevision = universalRevision;
    r.value = s;
    return r;
}

} // namespace kr
