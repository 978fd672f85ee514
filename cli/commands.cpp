#include "commands.h"

#include "failure.h"
#include "readcommands.h"
#include "session.h"

#include <cstdio>
#include <unistd.h>

namespace kr::cli {

namespace {

struct Command {
    const char *name;
    int (*run)(const Options &, Session &);
};

const Command commands[] = {
    {"channels", runChannels}, {"system", runSystem}, {"types", runTypes}, {"hart-params", runHartParams},
    {"identify", runIdentify}, {"read", runRead},     {"scan", runScan},   {"hart", runHart},
};

} // namespace

void printOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printError(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

bool errorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

int runCommand(const Options &o)
{
    for (const Command &c : commands) {
        if (o.command != QLatin1String(c.name))
            continue;
        Session session(o);
        return c.run(o, session);
    }
    usageError(QStringLiteral("command '%1' is not available yet").arg(o.command));
}

} // namespace kr::cli
