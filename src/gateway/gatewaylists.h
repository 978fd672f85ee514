#pragma once
// The names of the values the gateway's parameters select, as the window's
// lists show them: entry i of a list is the parameter value i exchanged with
// the gateway. The window fills its lists from here and the command-line
// program prints the same names.
#include <QStringList>

namespace kr::lists {

const QStringList &communicationModes();   // "0_MODBUS_TCP(RTU)" ...
const QStringList &baudRates();            // "1200" ... "38400"
const QStringList &parities();             // "None", "Odd", "Even"
const QStringList &stopBits();             // "1 Stop Bit", "2 Stop Bit"
const QStringList &instrumentTypes();      // 23 channel instrument types, "0 Close" ...
const QStringList &hartModes();            // "Backup Master Device", "Master Device"
const QStringList &hartInstrumentTypes();  // "0)Standby" ...
const QStringList &leaderLengths();        // "4" ... "9"
const QStringList &flowUnitSwitches();     // "0 Close", "1 Open"
const QStringList &channelNumbers();        // "No.1" ... "No.32"

} // namespace kr::lists
