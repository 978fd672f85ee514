// kr400m-exporter: serves Prometheus metrics of KR400-M gateways and their
// HART instruments, one probe per scrape of a gateway the configuration names.
#include "exporterrun.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // Qt's own event dispatcher instead of GLib's: lighter per thread, and
    // every worker thread has one.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KR_VERSION));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return kr::exporter::runExporter(arguments);
}
