/*
 * Turns the data of a command 0 reply into a HartInstrumentIdentity, sizing the length check from
 * the universal revision that the reply itself reports. Helpers reduce the result to the packed
 * device ID and to the HartIdentity used for addressing.
 */
#include "hartinstrumentidentity.h"

namespace kr {

quint32 HartInstrumentIdentity::deviceIdNumber() const
{
    // Packs the three bytes most significant first: {0x12, 0x34, 0x56} gives 0x123456.
    return quint32(deviceId[0]) << 16 | quint32(deviceId[1]) << 8 | deviceId[2];
}

HartIdentity HartInstrumentIdentity::identity() const
{
    HartIdentity id;
    id.manufacturerId = manufacturerId;
    id.deviceType = deviceType;
    // The preamble count put in the identity is the one the instrument needs in front of requests,
    // not responsePreambles.
    id.preambleCount = requestPreambles;
    id.deviceId = deviceId;
    return id;
}

HartDecoded<HartInstrumentIdentity> decodeCommand0Identity(const QByteArray &data)
{
    // The revision byte decides the length; without it, HART 5's is needed.
    const QByteArray payload = data.mid(2);
    // payload[4] is read only when it exists. A shorter payload is measured against HART 5's 12
    // bytes, so it is not readable below.
    const int revision = payload.size() > 4 ? std::uint8_t(payload[4]) : 5;
    auto r = startDecoding<HartInstrumentIdentity>(data, command0NeededBytes(revision));
    if (!r.readable())
        return r;
    // Indexes up to 21 are in range here because the check guaranteed
    // command0NeededBytes(revision) payload bytes.
    const auto at = [&](int i) { return std::uint8_t(payload[i]); };
    HartInstrumentIdentity v;
    v.expansionCode = at(0);
    v.manufacturerId = at(1);
    v.deviceType = at(2);
    v.requestPreambles = at(3);
    v.universalRevision = at(4);
    v.deviceRevision = at(5);
    v.softwareRevision = at(6);
    // A byte 7 of 0x29 splits into hardware revision 5 and signaling code 1.
    v.hardwareRevision = at(7) >> 3;
    v.physicalSignaling = at(7) & 0x07;
    v.flags = at(8);
    v.deviceId = {at(9), at(10), at(11)};
    if (revision >= 6) {
        v.responsePreambles = at(12);
        v.maxDeviceVariables = at(13);
        v.configurationChangeCounter = payloadU16(payload, 14);
        v.extendedDeviceStatus = at(16);
    }
    if (revision >= 7) {
        v.manufacturerCode = payloadU16(payload, 17);
        v.privateLabelDistributor = payloadU16(payload, 19);
        v.deviceProfile = at(21);
    }
    r.value = v;
    return r;
}

} // namespace kr
