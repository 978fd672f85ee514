/*
 * Judges and times HART exchanges from an exchanger's trace. Each request sent closes any open
 * exchange through finish() and opens a new one, and the bytes received after it are gathered.
 * finish() notes whether any byte came and, for a channel above 0 with a report set, judges the
 * bytes and reports the result.
 */
#include "hartexchangemeter.h"

#include "hartreplyframe.h"

namespace kr {

const char *hartExchangeOutcomeKey(HartExchangeOutcome outcome)
{
    switch (outcome) {
    case HartExchangeOutcome::Answer: return "answer";
    case HartExchangeOutcome::NoAnswer: return "no_answer";
    case HartExchangeOutcome::ChecksumError: return "checksum_error";
    case HartExchangeOutcome::CommunicationError: return "communication_error";
    }
    return "no_answer";
}

HartExchangeOutcome judgeHartAnswer(const QByteArray &bytes, std::optional<std::uint8_t> *status)
{
    if (status)
        status->reset();
    if (const auto frame = findCompleteReplyFrame(bytes)) {
        // A reply without a response code counts as 0, which has no communication error bits.
        if (!communicationErrorBits(frame->responseCode().value_or(0)).isEmpty())
            return HartExchangeOutcome::CommunicationError;
        if (status)
            *status = frame->deviceStatus();
        return HartExchangeOutcome::Answer;
    }
    // Each offset is tried as a frame start, so a frame with a bad checksum after leading noise
    // still counts.
    for (int i = 0; i < bytes.size(); ++i)
        if (const auto frame = replyFrameAt(bytes, i); frame && !frame->checksumOk)
            return HartExchangeOutcome::ChecksumError;
    return HartExchangeOutcome::NoAnswer;
}

void HartExchangeMeter::traced(bool sent, const QByteArray &bytes)
{
    const Clock::time_point now = Clock::now();
    if (sent) {
        finish();
        open_ = true;
        // The channel is taken at send time, so a later setChannel() affects only the next
        // request.
        exchangeChannel_ = channel_;
        sent_ = now;
        whole_.reset();
        bytes_.clear();
        return;
    }
    if (!open_)
        return;
    bytes_ += bytes;
    if (!whole_ && findCompleteReplyFrame(bytes_))
        whole_ = now;
}

void HartExchangeMeter::finish()
{
    if (!open_)
        return;
    open_ = false;
    lastGotBytes_ = !bytes_.isEmpty();
    if (exchangeChannel_ <= 0 || !report_)
        return;
    HartExchangeRecord r;
    r.channel = exchangeChannel_;
    r.outcome = judgeHartAnswer(bytes_, &r.deviceStatus);
    // Example: sent at t with a whole frame at t+0.2 s gives 0.2; with no whole frame the time
    // runs to now.
    r.seconds = std::chrono::duration<double>(whole_.value_or(Clock::now()) - sent_).count();
    report_(r);
}

} // namespace kr
