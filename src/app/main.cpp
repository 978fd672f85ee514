#include "commandline.h"
#include "form1.h"
#include "linktrace.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The arguments are read before QApplication: --help and --version need
    // no display, and a refused argument opens no window.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const kr::CommandLine line = kr::parseCommandLine(arguments);
    switch (line.action) {
    case kr::CommandLine::Action::Help:
        std::fputs(qPrintable(kr::usageText()), stdout);
        return 0;
    case kr::CommandLine::Action::Version:
        std::fputs(qPrintable(kr::versionText()), stdout);
        return 0;
    case kr::CommandLine::Action::Refuse:
        std::fprintf(stderr, "kr400m: %s\n%s", qPrintable(line.problem), qPrintable(kr::usageText()));
        return kr::ExitUsage;
    case kr::CommandLine::Action::Run:
        break;
    }

    kr::LinkTrace trace;
    if (!line.traceFile.isEmpty()) {
        QString why;
        if (!trace.open(line.traceFile, &why)) {
            std::fprintf(stderr, "kr400m: cannot write the trace to %s: %s\n", qPrintable(line.traceFile),
                         qPrintable(why));
            return kr::ExitUsage;
        }
    }

    QApplication app(argc, argv);
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.kr400m"));
    TForm1 window;
    if (trace.isOpen())
        window.exchange->setTrace(&trace);
    window.show();
    return app.exec();
}
