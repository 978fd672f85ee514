#pragma once
// One row of kr400m-cli watch, and its two spellings: a CSV line under a
// fixed header, and a JSON object on one line. A row is either one channel's
// reading in one round (its result says whether the instrument answered) or
// an event of the link (lost, connected again), which has no channel.
//
// Every row has the same columns or keys, empty (CSV) or null (JSON) where
// the row has no value: the four variables with their unit's symbol from
// HART's unit table and the unit code, the loop current and percent of range
// (command 2), the field-device status byte and each of its eight bits by
// its machine name (0/1, or false/true), and a message. Values are written
// as the shortest decimal that reads back to the same float; NaN and
// infinities as "nan", "inf", "-inf" in CSV and null in JSON (which has no
// spelling for them). A CSV field holding a comma, a quote or a line break is
// quoted, its quotes doubled; a message never holds a line break.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace kr::cli {

struct WatchVariable {
    std::uint8_t unitCode = 0;
    float value = 0;
};

struct WatchRow {
    enum class Result {
        Answer,      // the variables were read (the loop current may still be missing: see message)
        NoAnswer,    // the instrument did not answer in time
        Refused,     // it answered with an error response code or a communication error
        Undecodable, // it answered with something that is not the reply asked for
        LinkLost,    // the link went away while this channel was read
        Reconnected, // the link is back (no channel)
    };
    QDateTime time;  // UTC
    int round = 0;   // 1, 2, ...
    int channel = 0; // 0 for a row about the link
    Result result = Result::Answer;
    QList<WatchVariable> variables; // PV, SV, TV, QV as far as the instrument gives them
    std::optional<float> loopCurrentMa;
    std::optional<float> percentOfRange;
    std::optional<std::uint8_t> deviceStatus;
    QString message; // why something is missing; empty when nothing is
};

// "answer", "no_answer", "refused", "undecodable", "link_lost", "reconnected".
QString watchResultKey(WatchRow::Result result);

// "2026-12-13T10:15:02.318Z".
QString watchTime(const QDateTime &time);

// The CSV header line and a row's line, each without its line end.
QByteArray watchCsvHeader();
QByteArray watchCsvLine(const WatchRow &row);
// The row as one line of compact JSON, without its line end.
QByteArray watchJsonLine(const WatchRow &row);

} // namespace kr::cli
