#pragma once
// The gateway's RS485 line settings (speed, parity, stop bits: the system
// parameter that "QQS#BA:" sets) and what a pseudo-terminal tells of the
// settings its user chose. Linux keeps one set of settings per pseudo-
// terminal pair and shows them on the master side, but clears PARENB: the
// speed, two stop bits and odd parity come through, while even parity and
// none read the same. So a line matches a gateway set to none or even when
// it is not odd, and one set to odd only when it is.
#include "gatewaystate.h"

#include <QList>
#include <QString>
#include <optional>

namespace kr::sim {

struct LineSettings {
    enum Parity { None = 0, Odd = 1, Even = 2 };   // the gateway's parity index

    int baud = 9600;
    Parity parity = None;
    int stopBits = 1;

    // The gateway's speeds; the position is its baud index.
    static const QList<int> &bauds();

    static LineSettings ofGateway(const GatewayState &state);
    void applyTo(GatewayState &state) const;

    // "19200,even,1": speed, none|odd|even, 1|2. Absent, with *error set
    // (when given), when it is not one of the gateway's settings.
    static std::optional<LineSettings> parse(const QString &text, QString *error);
    // "9600 baud, parity none, 1 stop bit"
    QString describe() const;
    bool operator==(const LineSettings &o) const
    {
        return baud == o.baud && parity == o.parity && stopBits == o.stopBits;
    }
};

// What the master side of a pseudo-terminal shows.
struct PtyLine {
    int baud = 0;
    bool odd = false;
    bool twoStopBits = false;
    // "19200 baud, parity none or even, 2 stop bits"
    QString describe() const;
};

// Empty when a gateway with these settings understands the line; otherwise
// what differs, in a few words.
QString lineMismatch(const LineSettings &gateway, const PtyLine &line);

} // namespace kr::sim
