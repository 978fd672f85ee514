#pragma once
// HART requests sent through the gateway: command 0 (read unique identifier)
// to polling address 0, any other command with its data to the long address
// of the identified instrument (command 3, dynamic variables, among them),
// and frames typed by the operator. All but the typed frame carry the
// gateway's four-byte pass-through header in front of the preambles; a typed
// frame follows the preambles directly.
#include "hartanswer.h"
#include "hartidentity.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kr {

// Size of the buffer every outgoing frame is assembled in.
constexpr int HartFrameCapacity = 504;

constexpr std::uint8_t HartPreamble = 0xFF;
constexpr std::uint8_t HartShortFrameFromMaster = 0x02;
constexpr std::uint8_t HartLongFrameFromMaster = 0x82;
constexpr std::uint8_t HartMasterBit = 0x80;

// Bytes of each request besides its preambles.
constexpr int Command0Overhead = 9;  // header 4, delimiter, address, command, count, checksum
constexpr int Command3Overhead = 13; // header 4, delimiter, 5 address bytes, command, count, checksum
constexpr int typedFrameOverhead(int typedBytes) { return typedBytes + 1; }
// A long-frame request with dataBytes bytes of data: command 3's overhead and the data.
constexpr int hartCommandOverhead(int dataBytes) { return Command3Overhead + dataBytes; }
// The most data a request can carry: its byte count is one byte.
constexpr int MaxHartRequestData = 255;

// The largest preamble count with which a frame of the given overhead still
// fits the frame buffer.
constexpr int maxPreambles(int overhead) { return HartFrameCapacity - overhead; }
constexpr bool preamblesFit(qint64 preambles, int overhead) { return preambles >= 0 && preambles <= maxPreambles(overhead); }
// The error text for a preamble count that does not fit.
QString preambleRangeMessage(qint64 preambles, int overhead);

// The gateway channel byte: the low 8 bits of the channel list's item index
// (0xFF when no channel is selected).
constexpr std::uint8_t channelByte(int channelItemIndex) { return std::uint8_t(channelItemIndex & 0xFF); }
// 0x80 for the primary master (item 0 of the mode list), 0 otherwise.
constexpr std::uint8_t masterBit(int modeItemIndex) { return modeItemIndex == 0 ? HartMasterBit : 0; }

// HART's longitudinal parity: the XOR of the bytes.
std::uint8_t hartChecksum(const QByteArray &bytes);

// The four-byte pass-through header for a channel.
constexpr int PassThroughHeaderSize = 4;
QByteArray passThroughHeader(int channelItemIndex);

// First byte of the long address: the master bit and the low six bits of the
// manufacturer ID, so that an ID of 0x40 or more cannot set the burst-mode
// bit or pose as the other master.
constexpr std::uint8_t longAddressFirstByte(std::uint8_t masterBit, std::uint8_t manufacturerId)
{
    return std::uint8_t(masterBit | (manufacturerId & 0x3F));
}

// The requests, with preambles checked by preamblesFit() beforehand.
QByteArray command0Request(int channelItemIndex, int modeItemIndex, int preambles);
QByteArray command3Request(int channelItemIndex, int modeItemIndex, const HartIdentity &identity, int preambles);
// Any command with its data, to the identified instrument's long address
// (command3Request is this with command 3 and no data). Empty when data has
// more than MaxHartRequestData bytes.
QByteArray hartCommandRequest(int channelItemIndex, int modeItemIndex, const HartIdentity &identity,
                              std::uint8_t command, const QByteArray &data, int preambles);
QByteArray typedFrame(const QByteArray &typedBytes, int preambles);

// A typed frame sent to a gateway channel: the pass-through header, the
// preambles, the typed bytes and their checksum. Its overhead besides the
// preambles, for preamblesFit().
QByteArray typedRequest(int channelItemIndex, const QByteArray &typedBytes, int preambles);
constexpr int typedRequestOverhead(int typedBytes) { return PassThroughHeaderSize + typedFrameOverhead(typedBytes); }

// What a request built here was sent to, for checkAnswer() (hartanswer.h).
HartRequestKey command0Key(int modeItemIndex);
HartRequestKey longFrameKey(int modeItemIndex, const HartIdentity &identity, std::uint8_t command);

} // namespace kr
