#pragma once
// What stands on a gateway channel: the HART instrument that answered there
// (its unique identifier, its HART revision, its tag and long tag), or none.
// A backup records one per channel; a restore reads the gateway's and
// compares the two, channel by channel, before it writes anything. This file
// holds the record, the comparison and its wording, once for every face:
//   channel 3: backup has FT-101 (id 126733), gateway has PT-204 (id 12AB77)
//
// Two records are the same instrument when manufacturer ID, device type and
// device ID agree (what HART's command 0 makes unique). The same instrument
// under another tag or long tag is a difference too ("re-tagged"). A tag or
// long tag that was not read (absent: HART 5 has no long tag, or the
// instrument refused the read) is not compared.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace kr {

struct ChannelInstrument {
    int channel = 0;
    bool present = false;           // an instrument answered command 0; the rest is meaningless otherwise
    std::uint8_t manufacturerId = 0;
    std::uint8_t deviceType = 0;
    quint32 deviceId = 0;           // 24 bits
    int hartRevision = 0;           // the universal revision of command 0
    std::optional<QString> tag;     // command 13, without its padding
    std::optional<QString> longTag; // command 20 (HART 6 on), without its padding

    bool sameInstrument(const ChannelInstrument &o) const
    {
        return present && o.present && manufacturerId == o.manufacturerId && deviceType == o.deviceType
            && deviceId == o.deviceId;
    }
    // "126733": the device ID as six upper-case hexadecimal digits.
    QString deviceIdText() const;
    // "FT-101 (id 126733)"; "an untagged instrument (id ...)" for a blank
    // tag, "an instrument (id ...)" when the tag was not read; "no instrument".
    QString describe() const;
};

struct InstrumentDifference {
    enum class Kind {
        Other,     // another instrument stands there
        Missing,   // the backup has one, the gateway none that answers
        Added,     // the backup has none, the gateway has one
        Retagged,  // the same instrument with another tag or long tag
    };
    int channel = 0;
    Kind kind = Kind::Other;
    QString message; // "channel 3: backup has ..., gateway has ..."
};

// "other_instrument", "missing", "added", "retagged": the JSON spelling.
QString instrumentDifferenceKey(InstrumentDifference::Kind kind);

// The differences between the backup's records and the gateway's, for the
// channels both lists hold (matched by channel number), in channel order.
QList<InstrumentDifference> compareInstruments(const QList<ChannelInstrument> &backup,
                                               const QList<ChannelInstrument> &gateway);

} // namespace kr
