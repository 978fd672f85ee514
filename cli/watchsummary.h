#pragma once
// What kr400m-cli watch reports when it ends: how many rounds it made and
// rows it wrote, how often the link was lost, and per channel how its HART
// exchanges ended (answers, no answers, checksum errors, communication
// errors) with the response times of those that were answered: minimum,
// median and maximum.
//
// A watch may run for weeks, so the response times are not all kept: they
// are counted in buckets 1 % wide (from 10 µs to 100 s; faster or slower
// ones count in the first or last bucket), which gives the median to within
// 1 %; the minimum and the maximum are exact. Memory stays the same however
// long the watch runs.
#include "hartexchangemeter.h"

#include <QString>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace kr::cli {

class ResponseTimes {
public:
    void add(double seconds);
    qint64 count() const { return count_; }
    // None while nothing was added.
    std::optional<double> minimum() const;
    std::optional<double> maximum() const;
    // The lower middle one of an even count, to within 1 %.
    std::optional<double> median() const;

private:
    std::vector<qint64> buckets_; // made on the first add
    qint64 count_ = 0;
    double min_ = 0, max_ = 0;
};

class WatchSummary {
public:
    void exchanged(const kr::HartExchangeRecord &record);
    void roundStarted() { ++rounds_; }
    void rowWritten() { ++rows_; }
    void linkLost() { ++linkLosses_; }

    int rounds() const { return rounds_; }
    qint64 rows() const { return rows_; }
    int linkLosses() const { return linkLosses_; }

    // Every channel watched, in order, whether it was reached or not.
    void addChannel(int channel) { channels_[channel]; }
    // "watch ended: ...", then a table with a line per channel; each line ends with a line break.
    QString text(const QString &where) const;

private:
    struct Channel {
        std::array<qint64, kr::HartExchangeOutcomeCount> outcomes{};
        ResponseTimes times;
    };
    std::map<int, Channel> channels_;
    int rounds_ = 0;
    qint64 rows_ = 0;
    int linkLosses_ = 0;
};

} // namespace kr::cli
