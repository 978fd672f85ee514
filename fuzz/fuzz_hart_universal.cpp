// Every universal command's reply decoder (kr::decodeUniversalReply) on any
// reply data. The first input byte selects the command (among the decoded
// ones and 200, which is not), the second the universal revision
// (0-8), the rest is the reply frame's data: response code, device status,
// payload. Properties: the status bytes are reported as they stand; a value
// comes exactly when the response code is success or a warning and the
// payload holds the bytes the command needs at the revision (command 0: the
// revision in its own reply); a refusal always says why and how short; the
// decoded texts keep their field's length and character set and, where they
// can be written back, encode to the same text; command 48 keeps at most 25
// bytes and names standard bytes only from HART 6 on; command 3 reads one
// variable per whole five bytes after the loop current, at most four, each
// as its bytes stand.
#include "fuzzcheck.h"
#include "hartengineeringunits.h"
#include "hartuniversalreply.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t commands[] = {0, 1, 2, 7, 8, 12, 13, 14, 15, 16, 17, 18, 20, 22, 48, 3, 200};

// Four big-endian bytes in this machine's order, to compare a float bit for bit.
QByteArray sameOrder(QByteArray bigEndian)
{
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        std::reverse(bigEndian.begin(), bigEndian.end());
    return bigEndian;
}

bool packedTextOk(const QString &text, int maxLength)
{
    if (text.size() > maxLength || text.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : text)
        if (!kr::packedAsciiCarries(c.unicode()))
            return false;
    return true;
}

void checkText(const kr::HartMessage &v)
{
    FUZZ_CHECK(packedTextOk(v.text, kr::MessageLength));
    const kr::HartWriteData w = kr::command17Data(v.text);
    FUZZ_CHECK(w.ok() && w.data.size() == kr::MessageBytes);
    FUZZ_CHECK(kr::decodeCommand17Reply(QByteArray(2, '\0') + w.data).value->text == v.text);
}

void checkText(const kr::HartTagDescriptorDate &v)
{
    FUZZ_CHECK(packedTextOk(v.tag, kr::TagLength));
    FUZZ_CHECK(packedTextOk(v.descriptor, kr::DescriptorLength));
    const QDate d = v.date.date();
    FUZZ_CHECK(v.date.year() >= 1900 && v.date.year() <= 2155);
    FUZZ_CHECK(d.isValid() == (v.date.month >= 1 && v.date.month <= 12 && v.date.day >= 1
                               && v.date.day <= QDate(v.date.year(), v.date.month, 1).daysInMonth()));
    const kr::HartWriteData w = kr::command18Data(v.tag, v.descriptor, d);
    FUZZ_CHECK(w.ok() == d.isValid());
    if (w.ok()) {
        const auto back = kr::decodeCommand18Reply(QByteArray(2, '\0') + w.data).value;
        FUZZ_CHECK(back->tag == v.tag && back->descriptor == v.descriptor && back->date.date() == d);
    }
}

void checkText(const kr::HartLongTag &v)
{
    FUZZ_CHECK(v.text.size() <= kr::LongTagLength && !v.text.endsWith(QLatin1Char(' ')));
    for (const QChar c : v.text)
        FUZZ_CHECK(c.unicode() != 0 && c.unicode() <= 0xFF);
    const kr::HartWriteData w = kr::command22Data(v.text);
    FUZZ_CHECK(w.ok() == kr::checkLongTag(v.text).ok());
    if (w.ok())
        FUZZ_CHECK(kr::decodeCommand22Reply(QByteArray(2, '\0') + w.data).value->text == v.text);
}

void checkAdditionalStatus(const kr::HartAdditionalStatus &v, int payloadSize, int revision)
{
    FUZZ_CHECK(v.universalRevision == revision);
    FUZZ_CHECK(v.bytes.size() == std::min(payloadSize, kr::Command48MaxBytes));
    const int n = int(v.bytes.size());
    const bool standard = revision >= 6;
    FUZZ_CHECK(v.extendedDeviceStatus().has_value() == (standard && n > 6));
    FUZZ_CHECK(v.standardizedStatus0().has_value() == (standard && n > 8));
    FUZZ_CHECK(v.analogChannelsFixed().has_value() == (standard && n > 13));
    FUZZ_CHECK(v.deviceSpecific().size() == (standard ? std::min(n, 6) + std::max(0, n - 14) : n));
    for (const kr::HartBitName &b : v.namedBits())
        FUZZ_CHECK(b.sinceRevision <= revision);
}

void checkIdentity(const kr::HartInstrumentIdentity &v, const QByteArray &payload)
{
    const int revision = std::uint8_t(payload[4]);
    FUZZ_CHECK(v.universalRevision == revision);
    FUZZ_CHECK(payload.size() >= kr::command0NeededBytes(revision));
    FUZZ_CHECK(v.manufacturerId == std::uint8_t(payload[1]) && v.deviceType == std::uint8_t(payload[2]));
    FUZZ_CHECK(v.hardwareRevision < 32 && v.physicalSignaling < 8);
    FUZZ_CHECK(v.deviceIdNumber() < (1u << 24));
    FUZZ_CHECK(v.extendedDeviceStatus.has_value() == (revision >= 6));
    FUZZ_CHECK(v.deviceProfile.has_value() == (revision >= 7));
    const kr::HartIdentity id = v.identity();
    FUZZ_CHECK(id.manufacturerId == v.manufacturerId && id.deviceId == v.deviceId);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    const std::uint8_t command = commands[in.byte() % sizeof commands];
    const int revision = in.byte() % 9;
    const QByteArray replyData = fuzz::bytesOf(in.rest(), in.restSize());

    const kr::HartUniversalReply r = kr::decodeUniversalReply(command, replyData, revision);
    FUZZ_CHECK(r.known == kr::isDecodedUniversalCommand(command));
    FUZZ_CHECK(r.known == (command != 200));
    FUZZ_CHECK(r.value.has_value() == (r.known && r.readable()));
    FUZZ_CHECK(kr::describeReplyProblem(r, command).isEmpty() == r.readable());

    if (replyData.size() < 2) {
        FUZZ_CHECK(r.problem == kr::HartReplyProblem::NoStatus);
        return 0;
    }
    FUZZ_CHECK(r.responseCode == std::uint8_t(replyData[0]) && r.deviceStatus == std::uint8_t(replyData[1]));
    const QByteArray payload = replyData.mid(2);
    FUZZ_CHECK(r.payloadSize == payload.size());
    if (!r.known)
        return 0;

    const kr::HartResponseClass kind = kr::responseCodeClass(r.responseCode);
    const bool answered = kind == kr::HartResponseClass::Success || kind == kr::HartResponseClass::Warning;
    const int effectiveRevision = command == 0 ? (payload.size() > 4 ? std::uint8_t(payload[4]) : 5) : revision;
    const int needed = kr::universalReplyNeededBytes(command, effectiveRevision);
    FUZZ_CHECK(r.neededSize == needed && needed > 0);
    FUZZ_CHECK(r.value.has_value() == (answered && payload.size() >= needed));
    if (!r.value) {
        FUZZ_CHECK(r.problem == (!answered ? (kind == kr::HartResponseClass::CommunicationError
                                                  ? kr::HartReplyProblem::CommunicationError
                                                  : kr::HartReplyProblem::CommandError)
                                           : kr::HartReplyProblem::TooShort));
        return 0;
    }

    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, kr::HartMessage> || std::is_same_v<T, kr::HartTagDescriptorDate>
                          || std::is_same_v<T, kr::HartLongTag>)
                checkText(v);
            else if constexpr (std::is_same_v<T, kr::HartAdditionalStatus>)
                checkAdditionalStatus(v, int(payload.size()), revision);
            else if constexpr (std::is_same_v<T, kr::HartInstrumentIdentity>)
                checkIdentity(v, payload);
            else if constexpr (std::is_same_v<T, kr::HartDeviceInformation>)
                FUZZ_CHECK(v.analogChannelFlags.has_value() == (payload.size() >= kr::Command15Hart7Bytes));
            else if constexpr (std::is_same_v<T, kr::HartVariableClassifications>) {
                for (const std::uint8_t c : v.codes)
                    FUZZ_CHECK(!kr::variableClassificationName(c).isEmpty());
            } else if constexpr (std::is_same_v<T, kr::HartPrimaryVariable>)
                FUZZ_CHECK(v.unitCode == std::uint8_t(payload[0]) && !kr::hartEngineeringUnit(v.unitCode).name.isEmpty());
            else if constexpr (std::is_same_v<T, kr::HartDynamicVariables>) {
                const int count = std::min<int>(kr::Command3MaxVariables, int(payload.size() - 4) / kr::Command3VariableBytes);
                FUZZ_CHECK(v.variables.size() == count && count >= 1);
                for (int i = 0; i < count; ++i) {
                    const int at = 4 + i * kr::Command3VariableBytes;
                    FUZZ_CHECK(v.variables[i].unitCode == std::uint8_t(payload[at]));
                    const float value = v.variables[i].value;
                    FUZZ_CHECK(std::memcmp(&value, sameOrder(payload.mid(at + 1, 4)).constData(), 4) == 0);
                }
            } else if constexpr (std::is_same_v<T, kr::HartTransducerInformation>)
                FUZZ_CHECK(v.serialNumber < (1u << 24));
            else if constexpr (std::is_same_v<T, kr::HartFinalAssemblyNumber>)
                FUZZ_CHECK(v.number < (1u << 24));
        },
        *r.value);
    return 0;
}
