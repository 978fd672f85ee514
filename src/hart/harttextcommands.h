#pragma once
// The instrument's texts: the message (32 packed characters in 24 bytes),
// the tag (8 packed characters in 6 bytes), the descriptor (16 in 12), the
// date (day, month, year - 1900 in 3 bytes) and the long tag (32 Latin-1
// characters, HART 6 on). Read with commands 12, 13 and 20; written with 17,
// 18 and 22, whose replies echo the data written.
//
// Writing: the request data builders refuse, before anything is sent, a text
// its field cannot carry (the first such character, or the length) and a date
// outside 1900-01-01 .. 2155-12-31. Packed texts are padded with blanks, the
// long tag with NUL bytes.
//
// Reading: packed texts come back without their padding blanks at the end;
// the long tag ends at its first NUL byte and its trailing blanks are
// dropped, so a tag padded either way reads the same. A date is kept as its
// three bytes; date() is invalid when they name no calendar day.
#include "hartreplydata.h"
#include "packedascii.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>

namespace kr {

constexpr int MessageBytes = 24;
constexpr int TagBytes = 6;
constexpr int DescriptorBytes = 12;
constexpr int DateBytes = 3;
constexpr int TagDescriptorDateBytes = TagBytes + DescriptorBytes + DateBytes;
constexpr int LongTagBytes = 32;

constexpr int MessageLength = packedAsciiLength(MessageBytes);       // 32
constexpr int TagLength = packedAsciiLength(TagBytes);               // 8
constexpr int DescriptorLength = packedAsciiLength(DescriptorBytes); // 16
constexpr int LongTagLength = LongTagBytes;                          // 32

// The characters a long tag carries: printable Latin-1 (0x20-0x7E, 0xA0-0xFF).
constexpr bool longTagCarries(char32_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF); }

struct HartMessage {
    QString text;
};

struct HartDate {
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t yearSince1900 = 0;
    int year() const { return 1900 + yearSince1900; }
    QDate date() const { return QDate(year(), month, day); } // invalid for no calendar day
};

struct HartTagDescriptorDate {
    QString tag;
    QString descriptor;
    HartDate date;
};

struct HartLongTag {
    QString text;
};

// A write request's data, or why there is none.
struct HartWriteData {
    QByteArray data;        // the request's data bytes when ok()
    QString field;          // the refused field: "message", "tag", "descriptor", "date", "long tag"
    HartTextProblem text;   // for a refused text
    bool dateRefused = false;
    bool ok() const { return field.isEmpty(); }
    // Why it was refused, worded for an operator; empty when ok().
    QString message() const;
};

HartWriteData command17Data(const QString &message);
HartWriteData command18Data(const QString &tag, const QString &descriptor, const QDate &date);
HartWriteData command22Data(const QString &longTag);

// The first problem of a long tag: a character it cannot carry, else its length.
HartTextProblem checkLongTag(const QString &longTag);

HartDecoded<HartMessage> decodeCommand12Reply(const QByteArray &data);
HartDecoded<HartTagDescriptorDate> decodeCommand13Reply(const QByteArray &data);
HartDecoded<HartLongTag> decodeCommand20Reply(const QByteArray &data);
// The write commands' replies: the data written, echoed.
HartDecoded<HartMessage> decodeCommand17Reply(const QByteArray &data);
HartDecoded<HartTagDescriptorDate> decodeCommand18Reply(const QByteArray &data);
HartDecoded<HartLongTag> decodeCommand22Reply(const QByteArray &data);

} // namespace kr
