#pragma once
// kr400m-exporter's command line:
//   --config FILE             the gateways (required)
//   --listen ADDRESS:PORT     where to serve HTTP; 127.0.0.1:9740 unless given
//                             ([::1]:9740 for IPv6; port 0: any free port)
//   --default-timeout SECONDS a probe's time when the request does not say (10)
//   --timeout-offset SECONDS  kept back from the scrape timeout (0.25)
//   --check                   read the configuration, say what it holds, end
//   --help, --version
// Everything is checked before anything listens; a wrong command line gives
// one message naming what is wrong.
#include "httprouting.h"

#include "ipaddress.h"

#include <QString>
#include <QStringList>

namespace kr::exporter {

constexpr quint16 DefaultPort = 9740;

struct ExporterOptions {
    QString configFile;
    IpAddress address = IpAddress::loopback();
    quint16 port = DefaultPort;
    Timing timing;
    bool check = false;
    bool help = false;
    bool version = false;
};

struct OptionsReading {
    ExporterOptions options;
    QString error; // set when the command line is wrong
};

OptionsReading parseExporterOptions(const QStringList &arguments); // without the program name
QString exporterUsage();

// "127.0.0.1:9740", "[::1]:9740"; false when text is not such an address.
bool parseListenAddress(const QString &text, IpAddress *address, quint16 *port);

} // namespace kr::exporter
