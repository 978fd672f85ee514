#pragma once
// kr400m-cli's commands: each reads its arguments, talks to the gateway and
// prints its result (JSON or text) on standard output.
#include "options.h"

#include <QJsonObject>

namespace kr::cli {

// Runs the command the options name; returns the exit status or throws
// Failure (a failure of the gateway session becomes one of its kind).
int runCommand(const Options &options);

// Standard output and standard error, as the commands write them.
void printOut(const QString &text);
// The system's reason for the first write to standard output that failed (a
// full disk, a file-size limit); empty while every byte went out. Output
// that was not written whole is no success: main ends with status 2.
QString standardOutputError();
void printError(const QString &text);
// One JSON document on standard output.
void printJson(const QJsonObject &document);
// True when standard error is a terminal (progress lines, questions).
bool errorIsTerminal();
// Clears the progress line on a terminal, before a result line is printed.
void clearProgressLine();

} // namespace kr::cli
