// Idle yardstick for kr400m-exporter: a bare QCoreApplication that sits in
// its event loop until it is ended (bench_exporter measures its resident
// memory and CPU time beside the idle exporter's).
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return app.exec();
}
