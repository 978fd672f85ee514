// What the exporter makes of a request (kr::exporter::route) on any method,
// path, query arguments and scrape-timeout header. The input: a byte for the
// method and path, one for whether the header is there, the header's text up
// to the first newline, then the arguments as "key=value" pairs split at '&'
// (a pair without '=' has no value). Properties: a probe only of a name the
// configuration has, with a budget of at least half the timeout and no more
// than the timeout (less the offset, where that is more than half); a probe
// exactly when the target is a configured name, the query well formed and
// the header a positive number; a message for every refusal.
#include "fuzzcheck.h"
#include "httprouting.h"

#include <cmath>

using namespace kr::exporter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    static const QStringList names{QStringLiteral("boiler"), QStringLiteral("tank:2"), QStringLiteral("a")};
    static const QByteArray methods[] = {"GET", "HEAD", "POST", "get"};
    static const QByteArray paths[] = {"/probe", "/metrics", "/", "/probe/"};
    const std::uint8_t choice = in.byte();
    HttpRequest request;
    request.method = methods[choice & 3];
    request.path = paths[(choice >> 2) & 3];
    const bool hasHeader = in.byte() & 1;
    QByteArray rest = fuzz::bytesOf(in.rest(), in.restSize());
    const qsizetype newline = rest.indexOf('\n');
    if (hasHeader) {
        request.scrapeTimeout = newline < 0 ? rest : rest.left(newline);
        rest = newline < 0 ? QByteArray() : rest.mid(newline + 1);
    }
    if (!rest.isEmpty())
        for (const QByteArray &pair : rest.split('&')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                request.arguments.append({pair, std::nullopt});
            else
                request.arguments.append({pair.left(eq), pair.mid(eq + 1)});
        }

    const Timing timing;
    const Route r = route(request, names, timing);
    if (r.kind == Route::NotFound || r.kind == Route::BadRequest || r.kind == Route::MethodNotAllowed)
        FUZZ_CHECK(!r.message.isEmpty());
    if (request.method != "GET" && request.method != "HEAD")
        FUZZ_CHECK(r.kind == Route::MethodNotAllowed);

    // The same decision, worked out independently.
    bool wellFormed = true;
    std::optional<QByteArray> target;
    for (const auto &[key, value] : request.arguments) {
        if (key != "target" || !value || target)
            wellFormed = false;
        else
            target = *value;
    }
    const bool named = target && names.contains(QString::fromUtf8(*target)) && QString::fromUtf8(*target).toUtf8() == *target;
    std::optional<double> timeout = timing.defaultTimeoutS;
    if (request.scrapeTimeout) {
        bool ok = false;
        const double t = request.scrapeTimeout->trimmed().toDouble(&ok);
        timeout = ok && std::isfinite(t) && t > 0 ? std::optional<double>(t) : std::nullopt;
    }
    const bool probe = (request.method == "GET" || request.method == "HEAD") && request.path == "/probe" && wellFormed && named && timeout;
    FUZZ_CHECK((r.kind == Route::Probe) == probe);
    if (r.kind == Route::Probe) {
        FUZZ_CHECK(names.contains(r.target) && r.target.toUtf8() == *target);
        const double t = std::min(*timeout, MaxScrapeTimeoutS);
        const double budget = double(r.budget.count()) / 1000.0;
        FUZZ_CHECK(budget <= t + 1e-9);
        FUZZ_CHECK(budget >= t / 2 - 0.001);
        FUZZ_CHECK(budget >= t - timing.offsetS - 0.001);
    }
    return 0;
}
