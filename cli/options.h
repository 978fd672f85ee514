#pragma once
// kr400m-cli's command line: the link, the output and HART options, one
// command with its arguments, and the options that belong to a command.
// Everything is checked before the link is opened; a wrong command line is a
// Failure(ExitUsage) that names what is wrong.
#include <QString>
#include <QStringList>
#include <optional>

namespace kr::cli {

struct Options {
    // Link: exactly one of serialPort and tcpAddress.
    QString serialPort;
    qint32 baud = 9600;
    int parity = 0; // 0 none, 1 odd, 2 even
    int stopBits = 1;
    QString tcpAddress;
    int tcpPort = 7000;

    int timeoutMs = 3000;
    bool backupMaster = false;
    int preambles = 6;
    bool json = false;
    QString traceFile;

    QString command;
    QStringList arguments;

    // Options of particular commands.
    std::optional<QString> hartMode;   // set hart --mode master|backup
    std::optional<QString> hartType;   // set hart --type CODE
    std::optional<QString> leader;     // set hart --leader 4..9
    std::optional<QString> count;      // set hart --count N
    bool yes = false;                  // reset --yes
    bool dryRun = false;               // restore --dry-run
    bool system = false;               // restore --system: with --channels, the system settings too
    std::optional<QString> channels;   // restore --channels LIST
    bool sameInstruments = false;      // restore --same-instruments
    std::optional<QString> tag;        // set-tag --tag T
    std::optional<QString> descriptor; // set-tag --descriptor D
    std::optional<QString> date;       // set-tag --date YYYY-MM-DD
    std::optional<QString> message;    // set-tag --message M
    std::optional<QString> longTag;    // set-tag --long-tag L
    std::optional<QString> wait;       // find-gateway --wait MS

    bool help = false;
    bool version = false;

    // watch --every SECONDS, --format csv|jsonl, --output FILE; watch shares
    // --channels LIST with restore, and --count N (its rounds) with set hart.
    std::optional<QString> every;
    std::optional<QString> format;
    std::optional<QString> output;
};

Options parseOptions(const QStringList &arguments); // without the program name
QString usageText();

// Helpers for command arguments, each a usage error when wrong.
int parseChannel(const QString &text);                      // 1..32
int parseNumber(const QString &what, const QString &text);  // the integer conversion
int parseNumberIn(const QString &what, const QString &text, int low, int high);

} // namespace kr::cli
