// kr400m-cli watch.
//
// Schedule: round k starts at start + k * period (steady clock), so a round
// that runs late does not push the later ones back; a round that takes
// longer than the period makes the next start at the first slot still
// ahead (the slots in between are skipped, and not counted as rounds).
//
// Per channel and round: the instrument's identity (command 0) when it is not
// known yet, or after anything went wrong with the channel; its dynamic
// variables (command 3), then its loop current and percent of range (command
// 2). The status byte of a row is that of both replies together (a bit set in
// either is set). An instrument that does not answer command 2 still gives
// its variables; the row says why the loop current is missing.
//
// A lost link does not end the watch: the row of the channel being read says
// so, the link is opened again after a pause that doubles from 0.5 s up to
// 10 s, a row says when it is back, and the next round starts at its slot.
// SIGINT or SIGTERM abandon the exchange under way (its channel gets no
// row), and the watch ends with every row written whole and flushed. The
// link that could not be opened at the start, a gateway that does not give
// its channel count, or channels it lacks end it at once, as any command.
#include "watchcommand.h"

#include "commands.h"
#include "configcommands.h"
#include "failure.h"
#include "gatewayclient.h"
#include "hartcommands.h"
#include "hartexchangemeter.h"
#include "hartdynamicvariables.h"
#include "hartprocessreplies.h"
#include "interruption.h"
#include "lineoutput.h"
#include "session.h"
#include "sessionfailure.h"
#include "watchrow.h"
#include "watchsummary.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <map>

namespace kr::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double ShortestPeriod = 0.01; // s; a round takes at least a few exchanges
constexpr double LongestPeriod = 86400;
constexpr auto FirstPause = std::chrono::milliseconds(500);
constexpr auto LongestPause = std::chrono::seconds(10);

struct WatchSettings {
    QList<int> channels; // empty: every channel the gateway has
    std::chrono::nanoseconds period{std::chrono::seconds(1)};
    bool json = false;
    QString output;      // empty: standard output
    int rounds = 0;      // 0: until a signal
};

WatchSettings settingsOf(const Options &o)
{
    if (!o.arguments.isEmpty())
        usageError(QStringLiteral("usage: kr400m-cli [LINK] watch [--channels LIST] [--every SECONDS] [--format csv|jsonl] "
                                  "[--output FILE] [--count N]"));
    if (o.json)
        usageError(QStringLiteral("watch writes rows, not one document: for JSON lines give --format jsonl"));
    WatchSettings w;
    if (o.channels)
        w.channels = parseChannelList(*o.channels, 32);
    if (o.every) {
        bool ok = false;
        const double seconds = o.every->toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < ShortestPeriod || seconds > LongestPeriod)
            usageError(QStringLiteral("--every: '%1' is not a number of seconds from %2 to %3")
                           .arg(*o.every)
                           .arg(ShortestPeriod)
                           .arg(LongestPeriod));
        w.period = std::chrono::nanoseconds(qint64(std::llround(seconds * 1e9)));
    }
    if (o.format) {
        if (*o.format != QLatin1String("csv") && *o.format != QLatin1String("jsonl"))
            usageError(QStringLiteral("--format: '%1' is not csv or jsonl").arg(*o.format));
        w.json = *o.format == QLatin1String("jsonl");
    }
    if (o.output) {
        if (o.output->isEmpty())
            usageError(QStringLiteral("--output needs a file name"));
        w.output = *o.output;
    }
    if (o.count)
        w.rounds = parseNumberIn(QStringLiteral("--count"), *o.count, 1, 1000000000);
    return w;
}

// Waits until the moment; false when a signal came first.
bool waitUntil(Clock::time_point when)
{
    if (Interruption::pending())
        return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    if (left > 0) {
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (Interruption *i = Interruption::current())
            QObject::connect(i, &Interruption::interrupted, &loop, &QEventLoop::quit);
        timer.start(int(std::min<qint64>(left, 24 * 3600 * 1000)));
        loop.exec();
        if (!Interruption::pending() && Clock::now() < when)
            return waitUntil(when); // a day's wait is made of several
    }
    return Interruption::pending() == 0;
}

// The field-device status byte of a reply, where it holds one: not when it
// is too short, nor when it reports a communication error (the instrument
// did not take the request, and the byte after the code says no more).
std::optional<std::uint8_t> statusOf(const kr::HartReplyCheck &check)
{
    if (check.problem == kr::HartReplyProblem::NoStatus || check.problem == kr::HartReplyProblem::CommunicationError)
        return std::nullopt;
    return check.deviceStatus;
}

WatchRow::Result resultOf(kr::FailureKind kind)
{
    switch (kind) {
    case kr::FailureKind::NoAnswer: return WatchRow::Result::NoAnswer;
    case kr::FailureKind::Refused:
    case kr::FailureKind::Usage: return WatchRow::Result::Refused;
    case kr::FailureKind::Undecodable: return WatchRow::Result::Undecodable;
    case kr::FailureKind::LinkLost:
    case kr::FailureKind::LinkFailed:
    case kr::FailureKind::Interrupted: break;
    }
    return WatchRow::Result::LinkLost;
}

class Watch {
public:
    Watch(const Options &o, const WatchSettings &w) : options_(o), settings_(w), output_(w.output, QStringLiteral("--output")) {}

    int run()
    {
        int status = ExitDone;
        try {
            status = watch();
        } catch (...) {
            finish();
            throw;
        }
        finish();
        // A record that was asked for and not kept is no success.
        if (status == ExitDone && session_ && !session_->traceError().isEmpty())
            return ExitUsage;
        return status;
    }

private:
    // Opens the link and reads the channel count: failures here end the watch.
    void start()
    {
        session_ = std::make_unique<Session>(options_, [this](bool sent, const QByteArray &bytes) { meter_.traced(sent, bytes); });
        const int count = session_->gateway().channelCount();
        channels_ = settings_.channels;
        for (int ch : channels_)
            if (ch > count)
                usageError(QStringLiteral("--channels: the gateway has no channel %1 (it has %2)").arg(ch).arg(count));
        if (channels_.isEmpty())
            for (int ch = 1; ch <= count; ++ch)
                channels_ << ch;
        for (int ch : channels_)
            summary_.addChannel(ch);
        watching_ = true;
    }

    int watch()
    {
        start();
        if (!settings_.json && !output_.write(watchCsvHeader()))
            return outputFailed();
        const Clock::time_point origin = Clock::now();
        qint64 slot = 0;
        while (settings_.rounds == 0 || summary_.rounds() < settings_.rounds) {
            if (!waitUntil(origin + slot * settings_.period))
                break;
            summary_.roundStarted();
            const bool linkUp = readRound(summary_.rounds());
            if (!output_.error().isEmpty())
                return outputFailed();
            if (Interruption::pending())
                break;
            if (!linkUp && !reconnect(summary_.rounds()))
                break;
            if (!output_.error().isEmpty())
                return outputFailed();
            // The next slot still ahead: a late round does not shift the schedule.
            const auto since = Clock::now() - origin;
            slot = std::max(slot + 1, qint64(std::ceil(double(since.count()) / double(settings_.period.count()))));
        }
        if (const int signal = Interruption::pending())
            return 128 + signal;
        return failures_ == 0 && summary_.linkLosses() == 0 ? ExitDone : ExitNoAnswer;
    }

    // One round; false when the link was lost during it.
    bool readRound(int round)
    {
        for (int ch : channels_) {
            if (Interruption::pending())
                return true;
            WatchRow row = readChannel(ch);
            if (Interruption::pending() && row.result != WatchRow::Result::Answer)
                return true; // abandoned: no row
            row.round = round;
            // A row with a message lacks something (the loop current): not all was read.
            if (row.result != WatchRow::Result::Answer || !row.message.isEmpty())
                ++failures_;
            if (!write(settings_.json ? watchJsonLine(row) : watchCsvLine(row)))
                return true;
            if (row.result == WatchRow::Result::LinkLost) {
                summary_.linkLost();
                return false;
            }
        }
        return true;
    }

    WatchRow readChannel(int ch)
    {
        WatchRow row;
        row.channel = ch;
        GatewayClient &g = session_->gateway();
        meter_.setChannel(ch);
        try {
            auto known = identities_.find(ch);
            if (known == identities_.end())
                known = identities_.emplace(ch, measured([&] { return g.instrument(ch); })).first;
            const HartInstrumentIdentity id = known->second;
            const auto variables = kr::decodeCommand3Variables(
                measured([&] { return g.universalCommand(ch, id, kr::HartCommand::ReadDynamicVariables); }));
            row.deviceStatus = statusOf(variables);
            const kr::HartDynamicVariables v =
                kr::GatewayClient::valueOf(variables, kr::HartCommand::ReadDynamicVariables, ch);
            for (const kr::HartVariableValue &x : v.variables)
                row.variables.append({x.unitCode, x.value});
            readLoopCurrent(g, ch, id, row);
        } catch (const kr::SessionFailure &f) {
            closeExchange(f);
            identities_.erase(ch); // asked again next time: the instrument may have been changed
            const std::optional<std::uint8_t> status = row.deviceStatus;
            row = WatchRow{};
            row.channel = ch;
            row.result = resultOf(f.kind());
            row.message = f.message();
            // A refusal's status byte still says something of the instrument.
            if (row.result == WatchRow::Result::Refused)
                row.deviceStatus = status;
        }
        meter_.setChannel(0);
        row.time = QDateTime::currentDateTimeUtc();
        return row;
    }

    // Command 2; its failure (but a lost link's) leaves the row's variables.
    void readLoopCurrent(GatewayClient &g, int ch, const HartInstrumentIdentity &id, WatchRow &row)
    {
        try {
            const auto loop = kr::decodeCommand2Reply(
                measured([&] { return g.universalCommand(ch, id, kr::HartCommand::ReadLoopCurrentAndPercent); }));
            if (const auto status = statusOf(loop))
                row.deviceStatus = std::uint8_t(row.deviceStatus.value_or(0) | *status);
            const kr::HartLoopCurrent l = kr::GatewayClient::valueOf(loop, kr::HartCommand::ReadLoopCurrentAndPercent, ch);
            row.loopCurrentMa = l.milliamperes;
            row.percentOfRange = l.percentOfRange;
        } catch (const kr::SessionFailure &f) {
            closeExchange(f);
            if (f.kind() == kr::FailureKind::LinkLost || f.kind() == kr::FailureKind::Interrupted)
                throw;
            row.message = QStringLiteral("no loop current: %1").arg(f.message());
        }
    }

    // The exchange a failure ended: counted, unless the link went away or a
    // signal came (that says nothing of the instrument).
    void closeExchange(const kr::SessionFailure &f)
    {
        if (f.kind() == kr::FailureKind::LinkLost || f.kind() == kr::FailureKind::Interrupted)
            meter_.discard();
        else
            meter_.finish();
    }

    // A gateway call whose exchange the meter closes once it has returned.
    template <class Call>
    auto measured(Call call) -> decltype(call())
    {
        auto result = call();
        meter_.finish();
        return result;
    }

    // Opens the link again after pauses that double up to LongestPause;
    // false when a signal ends the watch first.
    bool reconnect(int round)
    {
        identities_.clear();
        const Clock::time_point lost = Clock::now();
        auto pause = std::chrono::duration_cast<Clock::duration>(FirstPause);
        for (int attempt = 1;; ++attempt) {
            if (!waitUntil(Clock::now() + pause))
                return false;
            try {
                session_->reconnect();
                WatchRow row;
                row.time = QDateTime::currentDateTimeUtc();
                row.round = round;
                row.result = WatchRow::Result::Reconnected;
                row.message = QStringLiteral("the link is back after %1 s (%2 attempt%3)")
                                  .arg(std::chrono::duration<double>(Clock::now() - lost).count(), 0, 'f', 1)
                                  .arg(attempt)
                                  .arg(attempt == 1 ? QString() : QStringLiteral("s"));
                write(settings_.json ? watchJsonLine(row) : watchCsvLine(row));
                return true;
            } catch (const kr::SessionFailure &f) {
                if (f.kind() == kr::FailureKind::Interrupted)
                    return false;
                pause = std::min<Clock::duration>(pause * 2, LongestPause);
                printError(QStringLiteral("kr400m-cli: watch: trying again in %1 s: %2\n")
                               .arg(std::chrono::duration<double>(pause).count())
                               .arg(f.message()));
            }
        }
    }

    bool write(const QByteArray &line)
    {
        if (!output_.write(line))
            return false;
        summary_.rowWritten();
        return true;
    }

    int outputFailed()
    {
        printError(QStringLiteral("kr400m-cli: watch: %1: %2; the rows before were written\n").arg(output_.where(), output_.error()));
        return ExitUsage;
    }

    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        meter_.finish();
        if (watching_)
            printError(summary_.text(output_.where()));
        // The rows are flushed line by line; the trace must be whole too.
        if (session_ && !session_->traceError().isEmpty())
            printError(QStringLiteral("kr400m-cli: --trace: %1: %2\n").arg(options_.traceFile, session_->traceError()));
    }

    const Options &options_;
    WatchSettings settings_;
    LineOutput output_;
    WatchSummary summary_;
    kr::HartExchangeMeter meter_{[this](const kr::HartExchangeRecord &r) { summary_.exchanged(r); }};
    std::unique_ptr<Session> session_;
    QList<int> channels_;
    std::map<int, HartInstrumentIdentity> identities_;
    qint64 failures_ = 0;
    bool watching_ = false; // the link is open and the channels known
    bool finished_ = false;
};

} // namespace

int runWatch(const Options &o, const Connect &)
{
    const WatchSettings settings = settingsOf(o);
    Watch watch(o, settings);
    return watch.run();
}

} // namespace kr::cli
