// The gateway reply decoders with FindTag, on any reply. Properties:
// FindTag finds the first occurrence, as std::string::find does; each
// decoder's updates name only the parameters it owns, each at most once and in
// its fixed order; an index is an entry of that parameter's list or -1 and is
// the field's value (less the leader-length offset) when it names an entry;
// a text is the field's three characters; every field read lies wholly inside
// the reply; a rejected field is one the integer conversion refuses, and
// nothing is decoded after it; without "QQ" the HART parameters give nothing.
#include "fuzzcheck.h"
#include "gatewayreplies.h"
#include "strtoint.h"

#include <string_view>
#include <vector>

namespace {

std::optional<qsizetype> referenceFind(const QByteArray &reply, const QByteArray &tag)
{
    const std::string_view haystack(reply.constData(), std::size_t(reply.size()));
    const std::size_t p = haystack.find(std::string_view(tag.constData(), std::size_t(tag.size())));
    if (p == std::string_view::npos)
        return std::nullopt;
    return qsizetype(p);
}

// One field a decoder may fill: where it stands after which tag.
struct Field {
    kr::GatewayParameter parameter;
    int channel;     // channel types only
    const char *tag;
    int offset;      // characters after the tag
    int width;
    int listSize;    // 0: a text field
    int valueOffset; // subtracted from the value before it selects
};

std::vector<Field> systemFields()
{
    using namespace kr::ListSize;
    using P = kr::GatewayParameter;
    return {{P::CommunicationMode, 0, "MD:", 0, 1, CommunicationMode, 0},
            {P::ModbusAddress, 0, "C1:", 0, 3, 0, 0},
            {P::Baud, 0, "BA:", 0, 1, Baud, 0},
            {P::Parity, 0, "BA:", 1, 1, Parity, 0},
            {P::StopBits, 0, "BA:", 2, 1, StopBits, 0}};
}

std::vector<Field> channelFields(int group)
{
    std::vector<Field> fields;
    for (int k = 0; k < 16; ++k)
        fields.push_back({kr::GatewayParameter::ChannelType, 16 * (group - 1) + k + 1, group == 1 ? "BE1:" : "BE2:",
                          3 * k, 2, kr::ListSize::ChannelType, 0});
    return fields;
}

std::vector<Field> hartFields()
{
    using namespace kr::ListSize;
    using P = kr::GatewayParameter;
    return {{P::FlowUnitSwitch, 0, "FMW:", 0, 1, FlowUnitSwitch, 0},
            {P::HartMode, 0, "HART:", 0, 1, HartMode, 0},
            {P::HartInstrumentType, 0, "HART:", 1, 2, HartInstrumentType, 0},
            {P::LeaderLength, 0, "HART:", 3, 1, LeaderLength, 4},
            {P::CommCount, 0, "HART:", 4, 3, 0, 0}};
}

// Checks one decoder's result field by field in the decoder's order.
void checkDecode(const QByteArray &reply, const kr::DecodeResult &result, const std::vector<Field> &fields, bool decodes)
{
    if (!decodes) {
        FUZZ_CHECK(result.updates.isEmpty() && !result.rejectedField);
        return;
    }
    qsizetype next = 0; // the next update to account for
    bool stopped = false;
    for (const Field &f : fields) {
        const auto at = referenceFind(reply, f.tag);
        const qsizetype first = at ? *at + qsizetype(std::strlen(f.tag)) + f.offset : -1;
        const bool inside = at && first + f.width <= reply.size();
        if (stopped || !inside)
            continue; // no update: the tag is missing, the field cut short, or decoding stopped
        const QString chars = QString::fromLatin1(reply.mid(first, f.width));
        if (f.listSize > 0) {
            const std::optional<qint32> v = kr::tryStrToInt(chars);
            if (!v) {
                FUZZ_CHECK(result.rejectedField && *result.rejectedField == chars);
                stopped = true;
                continue;
            }
            FUZZ_CHECK(next < result.updates.size());
            const kr::FieldUpdate &u = result.updates[next++];
            FUZZ_CHECK(u.parameter == f.parameter && u.channel == f.channel && u.kind == kr::FieldUpdate::Index);
            FUZZ_CHECK(u.index >= -1 && u.index < f.listSize);
            const qint64 wanted = qint64(*v) - f.valueOffset;
            FUZZ_CHECK(u.index == ((wanted >= 0 && wanted < f.listSize) ? int(wanted) : -1));
        } else {
            FUZZ_CHECK(next < result.updates.size());
            const kr::FieldUpdate &u = result.updates[next++];
            FUZZ_CHECK(u.parameter == f.parameter && u.channel == f.channel && u.kind == kr::FieldUpdate::Text);
            FUZZ_CHECK(u.text == chars && u.text.size() == f.width);
        }
    }
    FUZZ_CHECK(next == result.updates.size()); // no update beyond the owned fields
    FUZZ_CHECK(stopped == result.rejectedField.has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray reply = fuzz::bytesOf(data, size);

    static const QByteArray tags[] = {"MD:", "C1:", "BA:", "BE1:", "BE2:", "QQ", "FMW:", "HART:"};
    for (const QByteArray &tag : tags)
        FUZZ_CHECK(kr::FindTag(reply, tag) == referenceFind(reply, tag));
    // A tag taken from the reply itself: its first byte gives the length.
    if (size > 1) {
        const QByteArray tag = reply.mid(1, 1 + data[0] % 8);
        const auto p = kr::FindTag(reply, tag);
        FUZZ_CHECK(p == referenceFind(reply, tag));
        FUZZ_CHECK(p && *p <= 1 && reply.mid(*p, tag.size()) == tag);
    }

    static const std::vector<Field> system = systemFields(), group1 = channelFields(1), group2 = channelFields(2),
                                    hart = hartFields();
    checkDecode(reply, kr::DecodeSystemParameters(reply), system, true);
    checkDecode(reply, kr::DecodeChannelTypes(reply, 1), group1, true);
    checkDecode(reply, kr::DecodeChannelTypes(reply, 2), group2, true);
    checkDecode(reply, kr::DecodeHartParameters(reply), hart, referenceFind(reply, "QQ").has_value());
    return 0;
}
