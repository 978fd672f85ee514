#pragma once
// The simulated gateway: its state, the instruments behind its channels, and
// the answer to each request (the same whichever link it came on). A HART
// frame for a channel beyond the channel count, or cut short by a pause,
// stays unanswered; the instrument decides about the rest.
#include "gatewaystate.h"
#include "hartinstrument.h"
#include "requestcutter.h"

#include <QStringList>

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kr::sim {

struct Answer {
    std::optional<QByteArray> reply;   // none: the request stays unanswered
    QString note;                      // what the request was, in a few words
};

class Gateway {
public:
    explicit Gateway(int channelCount = 8);

    GatewayState &state() { return state_; }
    const HartInstrument &instrument(int channel) const { return instruments_[size_t(channel - 1)]; }
    // For the options that set an instrument's status bits and protection,
    // and for tests; channel 1 to 32.
    HartInstrument &instrument(int channel) { return instruments_[size_t(channel - 1)]; }

    // Seconds since the simulation began; the instruments' values follow it.
    // Tests replace the clock to get known values.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    double now() const { return clock_(); }

    Answer handle(const Request &request);

    // Settings named here (tags of settingTags(), or "ALL") are acknowledged
    // as usual but leave the state as it was: a gateway that says yes and
    // does nothing.
    void setIgnoredSettings(const QStringList &tags) { ignoredSettings_ = tags; }
    static const QStringList &settingTags();

private:
    Answer handleHart(const Request &request);

    GatewayState state_;
    std::vector<HartInstrument> instruments_;
    QElapsedTimer started_;
    std::function<double()> clock_;
    QStringList ignoredSettings_;

    bool ignored(const QByteArray &command) const;
};

} // namespace kr::sim
