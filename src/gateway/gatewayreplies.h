#pragma once
// Reading the gateway's answers back into the window, free of widgets: each
// decoder returns the control changes to make, in order, and the window
// applies them. Reply bytes are characters, one per byte (Latin-1).
//
// Fields follow their tag directly, in fixed widths. A field that the
// integer conversion rejects ends the decoding: the updates before it still
// apply, then the window raises the conversion error for that field's
// characters. A field that the reply does not hold in full (the reply ends
// inside it) is skipped; nothing past the reply's end is ever read.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kr {

// Entries of the lists that the replies select in.
namespace ListSize {
constexpr int MODEL = 4;
constexpr int ComboBox8 = 6;   // Modbus baud
constexpr int ComboBox9 = 3;   // parity
constexpr int ComboBox1 = 2;   // stop bits
constexpr int Biao = 23;       // instrument types of a channel
constexpr int ComboBox18 = 2;  // flow-unit switch
constexpr int ComboBox16 = 2;  // HART mode
constexpr int ComboBox17 = 7;  // HART instrument type
constexpr int ComboBox34 = 6;  // leader length 4..9
} // namespace ListSize

// Position (0-based) of the first occurrence of tag in reply, or none.
std::optional<qsizetype> FindTag(const QByteArray &reply, const QByteArray &tag);

// ---- channel count ----
enum class Visibility { Show, Hide, Keep };
struct VisibilityChange {
    QString control; // objectName
    Visibility visibility;
    bool operator==(const VisibilityChange &o) const { return control == o.control && visibility == o.visibility; }
};
// The visibility of every channel group, heading and group button after a
// channel-count reply, decided by the reply's characters 9 and 10 ("08",
// "16", "32"; anything else, a shorter reply included, hides the groups).
// Groups first, then headings, then buttons; "Set(1-16)" is never touched.
QList<VisibilityChange> ApplyChannelCount(const QByteArray &characters9and10);

// ---- value replies ----
struct FieldUpdate {
    enum Kind { Index, Text };
    QString control; // objectName
    Kind kind = Index;
    int index = -1;  // Index: an entry of the list, or -1 for no selection
    QString text;    // Text: the whole new text of an edit box
    bool operator==(const FieldUpdate &o) const
    {
        return control == o.control && kind == o.kind && index == o.index && text == o.text;
    }
};

struct DecodeResult {
    QList<FieldUpdate> updates;
    // The characters of the field that the integer conversion rejected; the
    // decoding stopped there.
    std::optional<QString> rejectedField;
};

// "MD:" mode -> MODEL; "C1:" three characters -> Edit14; "BA:" baud, parity,
// stop bits -> ComboBox8, ComboBox9, ComboBox1.
DecodeResult DecodeSystemParameters(const QByteArray &reply);
// "BE1:" (group 1, Biao1..Biao16) or "BE2:" (group 2, Biao17..Biao32):
// sixteen two-character types, each followed by a separator that is not read.
DecodeResult DecodeChannelTypes(const QByteArray &reply, int group);
// Only when the reply holds "QQ": "FMW:" switch -> ComboBox18; "HART:" mode
// -> ComboBox16, two-character type -> ComboBox17, leader length (4..9)
// -> ComboBox34, three-character count -> Edit1.
DecodeResult DecodeHartParameters(const QByteArray &reply);

} // namespace kr
