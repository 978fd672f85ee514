#pragma once
// A repeating timer with the semantics the handlers rely on:
//  - it repeats every interval until it is disabled;
//  - enabling a timer that already runs does not restart its period;
//  - setting the interval it already has does nothing;
//  - setting a different interval restarts a running timer.
// QTimer::start() always restarts, hence this small wrapper.
#include <QObject>
#include <QTimer>

namespace kr {

class IntervalTimer : public QObject {
    Q_OBJECT
public:
    explicit IntervalTimer(int intervalMs = 1000, QObject *parent = nullptr);

    int interval() const { return interval_; }
    void setInterval(int ms);

    bool enabled() const { return timer_.isActive(); }
    void setEnabled(bool on);

    // Milliseconds until the next expiry, -1 when disabled.
    int remainingTime() const { return timer_.remainingTime(); }

signals:
    void timeout();

private:
    QTimer timer_;
    int interval_;
};

} // namespace kr
