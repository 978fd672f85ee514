#pragma once
// The pieces of an instrument's replies that kr400m-cli prints in several
// commands, written one way: the field device status byte (every bit by its
// machine name, true or false, in JSON; the set bits by their names, or
// "ok", in text), a reply's problem in words, engineering units by HART's
// whole unit table (37 is the ohm), and floats as the shortest decimal that
// reads back to the same value.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>

namespace kr::cli {

// {"device_malfunction": false, "configuration_changed": true, ...}: all eight bits.
QJsonObject deviceStatusJson(std::uint8_t status);
// "ok" when no bit is set, else the set bits' names: "configuration changed, more status available".
QString deviceStatusText(std::uint8_t status);

// The unit's symbol ("°C", "Ω"), or for a code without one what the code is.
QString unitText(std::uint8_t code);

// "12.345" for 12.345f; "NaN", "inf" for those.
QString floatText(float value);

// "3 bytes" as upper-case hexadecimal without blanks: "0A0203".
QString hexText(const QByteArray &bytes);

} // namespace kr::cli
