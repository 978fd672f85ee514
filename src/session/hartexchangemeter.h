#pragma once
// How each HART exchange with an instrument ended and how long its answer
// took, for the faces that count them (the exporter's counters, the watch's
// summary). The meter follows an exchanger's trace: a request sent begins an
// exchange, the bytes received after it are its answer, and the next request
// or finish() ends it. The answer is judged by the HART reply-frame reader:
// a whole frame is an answer, or a communication error when its response
// code's top bit says the instrument did not take the request; a frame that
// has all arrived but whose checksum fails is a checksum error; anything
// else (nothing, part of a frame, noise) is no answer. The response time
// runs from the request sent to the moment the bytes first held a whole
// frame; without one, to the end of the exchange.
//
// Exchanges are reported only while a channel is set: gateway queries, made
// with channel 0, are passed over. A meter lives on one thread.
#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kr {

enum class HartExchangeOutcome {
    Answer,
    NoAnswer,
    ChecksumError,
    CommunicationError,
};
constexpr int HartExchangeOutcomeCount = 4;
// "answer", "no_answer", "checksum_error", "communication_error".
const char *hartExchangeOutcomeKey(HartExchangeOutcome outcome);

// The outcome of the bytes that came back for one request; *deviceStatus
// gets the answer's field-device status byte (none for anything else).
HartExchangeOutcome judgeHartAnswer(const QByteArray &received, std::optional<std::uint8_t> *deviceStatus = nullptr);

struct HartExchangeRecord {
    int channel = 0;
    HartExchangeOutcome outcome = HartExchangeOutcome::NoAnswer;
    double seconds = 0;                       // request sent to whole answer (or to the end)
    std::optional<std::uint8_t> deviceStatus; // of an answer
};

class HartExchangeMeter {
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(const HartExchangeRecord &)>;

    explicit HartExchangeMeter(Report report) : report_(std::move(report)) {}

    // Whose exchanges the next requests are; 0: not reported.
    void setChannel(int channel) { channel_ = channel; }
    // The exchanger's trace: every request sent and every block received.
    void traced(bool sent, const QByteArray &bytes);
    // Ends the exchange under way, once the call that made it has returned.
    void finish();
    // Drops the exchange under way unreported: it ended because the link went
    // away or the program was told to end, which says nothing of the instrument.
    void discard() { open_ = false; }
    // Whether the last exchange that ended received any byte at all.
    bool lastGotBytes() const { return lastGotBytes_; }

private:
    Report report_;
    int channel_ = 0;
    bool open_ = false;
    int exchangeChannel_ = 0;
    Clock::time_point sent_;
    std::optional<Clock::time_point> whole_;
    QByteArray bytes_;
    bool lastGotBytes_ = false;
};

} // namespace kr
