// Start-up yardstick for the command-line program: a bare QCoreApplication
// that runs its event loop once and ends, timed like kr400m-cli (bench_cli).
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
