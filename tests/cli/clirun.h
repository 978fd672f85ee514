#pragma once
// Runs the built kr400m-cli as a separate process and collects what it
// printed and how it ended.
#include <QProcess>
#include <QStringList>
#include <QtTest>

namespace clitest {

struct Run {
    int exitCode = -1; // -1: crashed or hung
    QByteArray out;
    QByteArray err;
};

inline Run runCli(const QStringList &arguments, int ms = 30000)
{
    QProcess p;
    p.setProgram(QStringLiteral(KR_CLI_EXECUTABLE));
    p.setArguments(arguments);
    p.start();
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The link options for a simulator started by e2e::SimProcess.
inline QStringList tcpTo(quint16 port)
{
    return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port)};
}
inline QStringList serialTo(const QString &path)
{
    return {QStringLiteral("--serial"), path};
}

} // namespace clitest
