#pragma once
// Cutting the operator's typed hexadecimal text into frame bytes. Each byte
// is written as two digits and a blank; the last byte may lack its blank, a
// single character left over at the end is ignored, and so is everything
// after the fifteenth byte.
#include <QByteArray>
#include <QString>

namespace kr {

constexpr int MaxTypedBytes = 15;

struct TypedFrameCut {
    enum class Outcome {
        Bytes,        // bytes holds the typed bytes
        NoSeparator,  // no whole byte, or a byte not followed by a blank: "NO SPACK"
        NotHex,       // a character that is no hexadecimal digit: "Data eeore!"
        NotAnInteger, // a second digit below "0": the integer conversion of conversionText fails
    };
    Outcome outcome = Outcome::NoSeparator;
    QByteArray bytes;
    QString conversionText; // the one offending character, for NotAnInteger
};

// The tests run in this order: the separators of all bytes but the last;
// then every byte's two digits, where a second digit below "0" stops the
// reading at once; only after all bytes is a non-digit reported.
TypedFrameCut cutTypedFrame(const QString &text);

} // namespace kr
