/*
 * Keeps its own interval_ apart from the QTimer's, so setInterval can compare against it and
 * setEnabled can start with it. timeout is forwarded unchanged.
 */
#include "intervaltimer.h"

namespace kr {

IntervalTimer::IntervalTimer(int intervalMs, QObject *parent) : QObject(parent), interval_(intervalMs)
{
    // PreciseTimer keeps each expiry to the millisecond instead of letting Qt coalesce it with
    // others.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(false);
    timer_.setInterval(interval_);
    connect(&timer_, &QTimer::timeout, this, &IntervalTimer::timeout);
}

void IntervalTimer::setInterval(int ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    if (timer_.isActive())
        timer_.start(interval_); // a new interval restarts the period
    else
        timer_.setInterval(interval_);
}

void IntervalTimer::setEnabled(bool on)
{
    if (on == timer_.isActive())
        return;
    if (on)
        timer_.start(interval_);
    else
        timer_.stop();
}

} // namespace kr
