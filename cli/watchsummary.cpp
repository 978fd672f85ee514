/*
 * Keeps the watch's closing tally: each channel's exchange outcomes are counted, and the times of
 * the timed outcomes go into a fixed set of logarithmic buckets from which the median is
 * estimated. WatchSummary::exchanged feeds ResponseTimes::add; text() reads counts and the three
 * times back as a heading and one table line per channel, in channel order.
 */
#include "watchsummary.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kr::cli {

namespace {

constexpr double Smallest = 1e-5; // 10 µs
constexpr double Ratio = 1.01;    // each bucket 1 % wider than the one before
// ceil(ln(1e7) / ln(1.01)) + 1 gives 1621 buckets.
const int BucketCount = int(std::ceil(std::log(1e2 / Smallest) / std::log(Ratio))) + 1; // up to 100 s

int bucketOf(double seconds)
{
    // NaN lands here too. Otherwise bucket b holds times from 10 µs × 1.01^(b−1) up to 10 µs ×
    // 1.01^b: 1 ms gives log₁.₀₁(100) ≈ 462.8, so bucket 463.
    if (!(seconds > Smallest))
        return 0;
    return std::min(BucketCount - 1, int(std::log(seconds / Smallest) / std::log(Ratio)) + 1);
}

// The middle of a bucket, on the logarithmic scale.
double middleOf(int bucket)
{
    if (bucket == 0)
        return Smallest;
    // For bucket 463 this is about 0.997 ms.
    return Smallest * std::pow(Ratio, bucket - 0.5);
}

QString milliseconds(const std::optional<double> &seconds)
{
    if (!seconds)
        return QStringLiteral("-");
    const double ms = *seconds * 1000;
    // Two decimals below 10 ms, one below 100 ms, none above: 0.0042 s is "4.20", 0.25 s is "250".
    return QString::number(ms, 'f', ms < 10 ? 2 : ms < 100 ? 1 : 0);
}

} // namespace

void ResponseTimes::add(double seconds)
{
    if (buckets_.empty())
        buckets_.assign(size_t(BucketCount), 0);
    ++buckets_[size_t(bucketOf(seconds))];
    // min_ and max_ start at 0, so the first time replaces them instead of being compared.
    min_ = count_ == 0 ? seconds : std::min(min_, seconds);
    max_ = count_ == 0 ? seconds : std::max(max_, seconds);
    ++count_;
}

std::optional<double> ResponseTimes::minimum() const
{
    return count_ ? std::optional<double>(min_) : std::nullopt;
}

std::optional<double> ResponseTimes::maximum() const
{
    return count_ ? std::optional<double>(max_) : std::nullopt;
}

std::optional<double> ResponseTimes::median() const
{
    if (count_ == 0)
        return std::nullopt;
    // For 4 times the 2nd is wanted, for 5 the 3rd. Clamping to the exact bounds makes a single
    // time return itself.
    const qint64 wanted = (count_ + 1) / 2; // the lower middle one
    qint64 seen = 0;
    for (int b = 0; b < BucketCount; ++b) {
        seen += buckets_[size_t(b)];
        if (seen >= wanted)
            return std::clamp(middleOf(b), min_, max_);
    }
    return max_;
}

void WatchSummary::exchanged(const kr::HartExchangeRecord &r)
{
    Channel &c = channels_[r.channel];
    ++c.outcomes[size_t(r.outcome)];
    // As the exporter's histogram: the time of everything that came back whole.
    if (r.outcome == kr::HartExchangeOutcome::Answer || r.outcome == kr::HartExchangeOutcome::CommunicationError)
        c.times.add(r.seconds);
}

QString WatchSummary::text(const QString &where) const
{
    QString out = QStringLiteral("kr400m-cli: watch ended: %1 round%2, %3 row%4 written to %5")
                      .arg(rounds_)
                      .arg(rounds_ == 1 ? QString() : QStringLiteral("s"))
                      .arg(rows_)
                      .arg(rows_ == 1 ? QString() : QStringLiteral("s"))
                      .arg(where);
    out += linkLosses_ == 0 ? QStringLiteral("\n")
                            : QStringLiteral("; the link was lost %1 time%2\n").arg(linkLosses_).arg(linkLosses_ == 1 ? QString() : QStringLiteral("s"));
    out += QStringLiteral("channel  answers  no answer  checksum errors  communication errors  response ms min / median / max\n");
    // Field widths equal the header labels' lengths, so the right-aligned numbers end under their
    // labels.
    for (const auto &[channel, c] : channels_) {
        using O = kr::HartExchangeOutcome;
        out += QStringLiteral("%1  %2  %3  %4  %5  %6 / %7 / %8\n")
                   .arg(channel, 7)
                   .arg(c.outcomes[size_t(O::Answer)], 7)
                   .arg(c.outcomes[size_t(O::NoAnswer)], 9)
                   .arg(c.outcomes[size_t(O::ChecksumError)], 15)
                   .arg(c.outcomes[size_t(O::CommunicationError)], 20)
                   .arg(milliseconds(c.times.minimum()), milliseconds(c.times.median()), milliseconds(c.times.maximum()));
    }
    return out;
}

} // namespace kr::cli
