/*
 * Turns the window program's arguments into a CommandLine and supplies the help and version texts.
 * Arguments are read left to right. The first --help, --version or refused argument decides the
 * result at once, so nothing after it is read.
 */
#include "commandline.h"

#ifndef KR_VERSION
#error "KR_VERSION is set by the build from the project's version"
#endif

namespace kr {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    // Builds a fresh CommandLine, so a trace file read before --help, --version or a refusal is
    // dropped: "--trace t.log --help" gives Help with no trace file.
    auto only = [](CommandLine::Action action, const QString &problem = QString()) {
        CommandLine other;
        other.action = action;
        other.problem = problem;
        return other;
    };
    auto refuse = [&](const QString &problem) { return only(CommandLine::Action::Refuse, problem); };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return only(CommandLine::Action::Help);
        if (a == QLatin1String("--version"))
            return only(CommandLine::Action::Version);
        QString file;
        if (a == QLatin1String("--trace")) {
            if (i + 1 >= arguments.size())
                return refuse(QStringLiteral("--trace needs a file name"));
            // The next argument is taken as the name whatever it is, so "--trace --help" traces to
            // a file named --help.
            file = arguments[++i];
        } else if (a.startsWith(QLatin1String("--trace="))) {
            // 8 is the length of "--trace="; with nothing after it the name is empty and is
            // refused below.
            file = a.mid(8);
        } else {
            return refuse(QStringLiteral("unknown argument \"%1\"").arg(a));
        }
        if (file.isEmpty())
            return refuse(QStringLiteral("--trace needs a file name"));
        // Refused even when both name the same file.
        if (!line.traceFile.isEmpty())
            return refuse(QStringLiteral("--trace given twice"));
        line.traceFile = file;
    }
    return line;
}

QString usageText()
{
    return QStringLiteral("Usage: kr400m [--trace FILE]\n"
                          "       kr400m --help | --version\n"
                          "\n"
                          "The operator's window for the KR400-M HART transducer gateway.\n"
                          "\n"
                          "  --trace FILE  write every frame sent and every block received to FILE\n"
                          "                as it happens: time, link, tx or rx, the bytes in hex and as text\n"
                          "  --help        show this text and exit\n"
                          "  --version     show the version and exit\n");
}

QString versionText()
{
    return QStringLiteral("kr400m " KR_VERSION "\n");
}

} // namespace kr
