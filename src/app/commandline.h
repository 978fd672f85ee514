#pragma once
// The window program's arguments, read before any window exists, so that
// --help and --version work without a display:
//   kr400m [--trace FILE]
//   kr400m --help | --version
#include <QString>
#include <QStringList>

namespace kr {

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    QString traceFile; // Run: where the trace goes; empty for none
    QString problem;   // Refuse: what is wrong with the arguments
};

// arguments: without the program's name.
CommandLine parseCommandLine(const QStringList &arguments);

QString usageText();
QString versionText();

// Exit codes: the window's own on Run; 0 for --help and --version; 2 for
// arguments it refuses or a trace file it cannot write.
constexpr int ExitUsage = 2;

} // namespace kr
