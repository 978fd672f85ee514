#pragma once
// What every fuzz target shares: a property check that stops the run with a
// message (libFuzzer then saves the input that broke it), and the ways the
// raw input becomes the text a function reads.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define FUZZ_CHECK(condition)                                                                           \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "property failed: %s\n  at %s:%d\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)

namespace fuzz {

// The input as a byte string, one byte per character, as a reply arrives.
inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as text an operator could type: each pair of bytes one UTF-16
// code unit (unpaired surrogates included), or each byte one Latin-1
// character, as the first byte's lowest bit says.
inline QString textOf(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return QString();
    if ((data[0] & 1) == 0)
        return QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Copied unit by unit: a conversion would drop a byte-order mark.
    std::u16string units((size - 1) / 2, u'\0');
    std::memcpy(units.data(), data + 1, units.size() * 2);
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

// Reads the input front to back for targets that need a few numbers first.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t word() { return std::uint16_t(byte() << 8 | byte()); }
    const std::uint8_t *rest() const { return data_ + pos_; }
    std::size_t restSize() const { return size_ - pos_; }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace fuzz
