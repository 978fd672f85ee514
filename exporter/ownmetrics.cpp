/*
 * Keeps the exporter's own counters in a prometheus-cpp registry and serializes them on each
 * text() call, followed by process figures read fresh from getrusage, /proc/self and getrlimit.
 * The constructor registers three counter families. probed() and requested() create their series
 * per label set the first time that set is counted. text() drops families that have no series yet.
 */
#include "ownmetrics.h"

#include <prometheus/text_serializer.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

namespace kr::exporter {

namespace {

// Wraps one unlabelled value as a family of one series; the value goes in the counter or gauge
// slot to match the type, because the serializer reads the slot of the family's type.
prometheus::MetricFamily single(const char *name, const char *help, prometheus::MetricType type, double value)
{
    prometheus::ClientMetric m;
    if (type == prometheus::MetricType::Counter)
        m.counter.value = value;
    else
        m.gauge.value = value;
    return {name, help, type, {m}};
}

// The process's own figures: from getrusage and /proc/self.
std::vector<prometheus::MetricFamily> processFamilies(double startTime)
{
    using T = prometheus::MetricType;
    std::vector<prometheus::MetricFamily> out;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds are summed separately: 2 s 600000 µs of user time and 1 s 500000 µs
    // of system time give 3 + 1.1 = 4.1.
    const double cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    out.push_back(single("process_cpu_seconds_total", "Total user and system CPU time spent in seconds", T::Counter, cpu));
    // statm: size resident shared ... in pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        // Field 1 is the resident page count, so 1500 pages of 4096 bytes give 6144000 bytes; if
        // the file cannot be read, or has fewer than two fields, the metric is left out.
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            out.push_back(single("process_resident_memory_bytes", "Resident memory size in bytes", T::Gauge,
                                 fields[1].toDouble() * double(sysconf(_SC_PAGESIZE))));
    }
    out.push_back(single("process_start_time_seconds", "Start time of the process since the Unix epoch in seconds",
                         T::Gauge, startTime));
    // Each entry is one open descriptor; QDir::System is needed so that entries for sockets and
    // pipes, which are links to no file, are counted too.
    const qsizetype fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
    out.push_back(single("process_open_fds", "Number of open file descriptors", T::Gauge, double(fds)));
    rlimit limit{};
    // Only the soft limit is reported, and the metric is omitted when getrlimit fails.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        out.push_back(single("process_max_fds", "Maximum number of open file descriptors", T::Gauge, double(limit.rlim_cur)));
    return out;
}

} // namespace

// The families are registered in registry_ while these references are bound, so registry_ must
// stay declared before the three references.
OwnMetrics::OwnMetrics()
    : probes_(prometheus::BuildCounter()
                  .Name("kr400m_exporter_probes_total")
                  .Help("Probes made of each gateway")
                  .Register(registry_)),
      probeErrors_(prometheus::BuildCounter()
                       .Name("kr400m_exporter_probe_errors_total")
                       .Help("Probes of each gateway that found it down, by why")
                       .Register(registry_)),
      requests_(prometheus::BuildCounter()
                    .Name("kr400m_exporter_http_requests_total")
                    .Help("HTTP requests answered, by page and status")
                    .Register(registry_)),
      startTime_(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0)
{
}

void OwnMetrics::probed(const QString &gateway, const GatewayReading &reading)
{
    const std::string name = gateway.toStdString();
    // Every probe counts once under its gateway; a probe that found the gateway down also counts
    // under the failure kind's name as a second label.
    probes_.Add({{"gateway", name}}).Increment();
    if (!reading.up)
        probeErrors_.Add({{"gateway", name}, {"kind", failureKindName(reading.failure)}}).Increment();
}

void OwnMetrics::requested(const char *page, int status)
{
    // The status becomes a decimal label, so 404 is counted under status="404".
    requests_.Add({{"page", page}, {"status", std::to_string(status)}}).Increment();
}

std::string OwnMetrics::text() const
{
    std::vector<prometheus::MetricFamily> families;
    // Families that have no series yet, such as the probe counters before the first probe, are
    // skipped rather than emitted empty.
    for (auto &f : registry_.Collect())
        if (!f.metric.empty())
            families.push_back(std::move(f));
    for (auto &f : processFamilies(startTime_))
        families.push_back(std::move(f));
    return prometheus::TextSerializer().Serialize(families);
}

} // namespace kr::exporter
