#pragma once
// What one probe of a gateway found, as plain values: whether the gateway
// answered, and for each channel read whether its instrument answered, its
// identity and its variables. The poller fills it; the metrics are made from
// it. Nothing here knows how the values were asked for.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace kr::exporter {

// Why a probe or a channel's reading came to nothing, by kind: the metrics
// and the log branch on the kind, never on a message's words.
enum class FailureKind {
    None,
    LinkFailed,   // the link could not be opened (refused, no such port ...)
    LinkLost,     // the link went away during the probe
    NoAnswer,     // nothing came back in time
    Undecodable,  // something came back that is not an answer to the request
    Deadline,     // the scrape's time ran out first
};

const char *failureKindName(FailureKind kind); // "link_failed", "no_answer", ...

// How one HART exchange with an instrument ended.
enum class ExchangeOutcome {
    Answer,             // a whole reply frame
    NoAnswer,           // nothing, or not a whole frame, in time
    ChecksumError,      // a whole frame whose checksum fails
    CommunicationError, // the instrument reports a communication error (response code's top bit)
};
constexpr int ExchangeOutcomeCount = 4;
const char *exchangeOutcomeName(ExchangeOutcome outcome); // "answer", "no_answer", ...

struct VariableReading {
    QString name;       // "PV", "SV", "TV", "QV"
    float value = 0;
    int unitCode = 0;   // the instrument's engineering-unit code
    QString unit;       // its symbol in HART's unit table ("kPa", "°C"), or what the code is ("unit code 222 (not in the table)")
};

// One bit of the field-device status byte, by its machine name.
struct StatusBit {
    QString key;        // "device_malfunction", ...
    bool set = false;
};

struct ChannelReading {
    int channel = 0;
    bool answered = false; // the instrument gave its identity and its variables
    FailureKind failure = FailureKind::None;
    QString message;       // for the log, when not answered

    std::uint8_t manufacturerId = 0;
    std::uint8_t deviceType = 0;
    std::uint8_t preambles = 0;
    quint32 deviceId = 0;
    QList<VariableReading> variables;

    // The field-device status byte of the reply with the variables, and its
    // eight bits by name, most significant first (empty without the byte).
    std::optional<std::uint8_t> deviceStatus;
    QList<StatusBit> statusBits;
    // Where the instrument answered HART commands 2 and 13: a channel whose
    // instrument does not answer them is still up, without these.
    std::optional<float> loopCurrentMa;
    std::optional<float> percentOfRange;
    std::optional<QString> tag;
};

struct GatewayReading {
    bool up = false;          // the gateway answered its channel count
    FailureKind failure = FailureKind::None;
    QString message;          // for the log, when not up
    int channelCount = 0;     // as the gateway reports it
    QList<ChannelReading> channels;
    double seconds = 0;       // the probe's duration
};

} // namespace kr::exporter
