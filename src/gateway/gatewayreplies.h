#pragma once
// Reading the gateway's answers, free of widgets: each decoder returns the
// parameter values the reply carries, in order, named by the gateway's
// parameters; the window maps them onto its controls and the command-line
// program prints them. Reply bytes are characters, one per byte (Latin-1).
//
// Fields follow their tag directly, in fixed widths. A field that the
// integer conversion rejects ends the decoding: the updates before it still
// apply, then the window raises the conversion error for that field's
// characters. A field that the reply does not hold in full (the reply ends
// inside it) is skipped; nothing past the reply's end is ever read.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kr {

// Entries of the lists that the replies select in (see gatewaylists.h).
namespace ListSize {
constexpr int CommunicationMode = 4;
constexpr int Baud = 6;
constexpr int Parity = 3;
constexpr int StopBits = 2;
constexpr int ChannelType = 23;      // instrument types of a channel
constexpr int FlowUnitSwitch = 2;
constexpr int HartMode = 2;
constexpr int HartInstrumentType = 7;
constexpr int LeaderLength = 6;      // leader length 4..9
} // namespace ListSize

// Position (0-based) of the first occurrence of tag in reply, or none.
std::optional<qsizetype> FindTag(const QByteArray &reply, const QByteArray &tag);

// ---- channel count ----
enum class Visibility { Show, Hide, Keep };
struct VisibilityChange {
    QString control; // objectName
    Visibility visibility;
    bool operator==(const VisibilityChange &o) const { return control == o.control && visibility == o.visibility; }
};
// The visibility of every channel group, heading and group button after a
// channel-count reply, decided by the reply's characters 9 and 10 ("08",
// "16", "32"; anything else, a shorter reply included, hides the groups).
// Groups first, then headings, then buttons; "Set(1-16)" is never touched.
QList<VisibilityChange> ApplyChannelCount(const QByteArray &characters9and10);

// The channel count that characters 9 and 10 of the communication query's
// reply give: 8, 16 or 32; anything else (a shorter reply included) none.
std::optional<int> DecodeChannelCount(const QByteArray &characters9and10);

// ---- value replies ----
enum class GatewayParameter {
    CommunicationMode,  // "MD:"
    ModbusAddress,      // "C1:"
    Baud,               // "BA:" first character
    Parity,             // "BA:" second
    StopBits,           // "BA:" third
    ChannelType,        // "BE1:"/"BE2:", one per channel
    FlowUnitSwitch,     // "FMW:"
    HartMode,           // "HART:" first character
    HartInstrumentType, // "HART:" two characters
    LeaderLength,       // "HART:" one character, 4..9
    CommCount,          // "HART:" three characters
};

// The parameter's name as the command-line program's output spells it
// ("mode", "modbus_address", "channel_type", ...).
QString parameterName(GatewayParameter parameter);

struct FieldUpdate {
    enum Kind { Index, Text };
    GatewayParameter parameter = GatewayParameter::CommunicationMode;
    int channel = 0; // ChannelType: the channel, 1 to 32
    Kind kind = Index;
    int index = -1;  // Index: an entry of the parameter's list, or -1 for none
    QString text;    // Text: the field's characters as they stand
    bool operator==(const FieldUpdate &o) const
    {
        return parameter == o.parameter && channel == o.channel && kind == o.kind && index == o.index
            && text == o.text;
    }
};

struct DecodeResult {
    QList<FieldUpdate> updates;
    // The characters of the field that the integer conversion rejected; the
    // decoding stopped there.
    std::optional<QString> rejectedField;
};

// "MD:" mode; "C1:" the Modbus address's three characters; "BA:" baud,
// parity, stop bits.
DecodeResult DecodeSystemParameters(const QByteArray &reply);
// "BE1:" (group 1, channels 1-16) or "BE2:" (group 2, channels 17-32):
// sixteen two-character types, each followed by a separator that is not read.
DecodeResult DecodeChannelTypes(const QByteArray &reply, int group);
// Only when the reply holds "QQ": "FMW:" switch; "HART:" mode, two-character
// instrument type, leader length (4..9, selecting entry length - 4),
// three-character communication count.
DecodeResult DecodeHartParameters(const QByteArray &reply);

} // namespace kr
