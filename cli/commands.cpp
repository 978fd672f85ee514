/*
 * Finds the command by exact name in a fixed table and runs it, passing a callback that opens the
 * gateway Session on its first call and returns that same Session on every later call, so a
 * command that never calls it opens no link. Writes to standard output keep the first system error
 * in a file-scoped string, which standardOutputError reports; writes to standard error are not
 * checked. A SessionFailure thrown while the command runs becomes a Failure, and a trace file that
 * was asked for but could not be kept turns a successful run into a usage failure.
 */
#include "commands.h"

#include "failure.h"
#include "readcommands.h"
#include "configcommands.h"
#include "findgateway.h"
#include "instrumentcommands.h"
#include "setcommands.h"
#include "watchcommand.h"
#include "diffcommand.h"
#include "session.h"

#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace kr::cli {

namespace {

struct Command {
    const char *name;
    int (*run)(const Options &, const Connect &);
};

// runCommand walks this table in order and compares names exactly; a name that is not listed ends
// in usageError.
const Command commands[] = {
    {"channels", runChannels}, {"system", runSystem}, {"types", runTypes}, {"hart-params", runHartParams},
    {"identify", runIdentify}, {"read", runRead},     {"scan", runScan},   {"hart", runHart},
    {"set", runSet},           {"reset", runReset},   {"factory-id", runFactoryId},
    {"backup", runBackup},     {"restore", runRestore},
    {"watch", runWatch},       {"diff", runDiff},
    {"info", runInfo},         {"find", runFind},     {"set-tag", runSetTag},
    {"find-gateway", runFindGateway},
};

} // namespace

namespace {
// Keeps only the first failure, because printOut sets it only while it is still empty.
QString outputError;
} // namespace

void printOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Cleared so that a failure which sets no errno reports "write error" and not an older,
    // unrelated reason.
    errno = 0;
    const bool whole = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    // The flush is checked even after a whole fwrite, because buffered bytes can fail only when
    // they are flushed.
    if ((std::fflush(stdout) != 0 || !whole) && outputError.isEmpty())
        outputError = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("write error");
}

QString standardOutputError()
{
    return outputError;
}

void printError(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void printJson(const QJsonObject &document)
{
    printOut(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
}

bool errorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void clearProgressLine()
{
    // Sixty spaces between two carriage returns overwrite a progress line up to that width and
    // leave the cursor at the start of the line.
    if (errorIsTerminal())
        printError(QStringLiteral("\r%1\r").arg(QString(60, QLatin1Char(' '))));
}

int runCommand(const Options &o)
{
    for (const Command &c : commands) {
        if (o.command != QLatin1String(c.name))
            continue;
        // Stays empty unless the command calls connect, so the trace check below only looks at a
        // session that was opened.
        std::optional<Session> session;
        int status = ExitDone;
        try {
            status = c.run(o, [&]() -> Session & {
                if (!session)
                    session.emplace(o);
                return *session;
            });
        } catch (const kr::SessionFailure &f) {
            throw Failure(f);
        }
        // A record that was asked for and not kept is no success.
        if (status == ExitDone && session && !session->traceError().isEmpty())
            throw Failure(ExitUsage, QStringLiteral("--trace: %1: %2").arg(o.traceFile, session->traceError()));
        return status;
    }
    // Reached only when no table entry has the command's name.
    usageError(QStringLiteral("unknown command '%1' (try --help)").arg(o.command));
}

} // namespace kr::cli
