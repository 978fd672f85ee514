/*
 * Turns gateway replies into widget-free results: a channel count, with the matching visibility of
 * the window's controls, and lists of field updates for the system, channel-type and HART replies.
 * Each value decoder finds its tags with FindTag and passes fixed offsets after them to a
 * FieldReader. The reader reads fields in call order and maps index fields to list positions or
 * -1. It also keeps the first rejected field, so that every later call adds nothing. A decoder
 * thus returns the updates gathered before a rejected field, together with that field's
 * characters.
 */
#include "gatewayreplies.h"

#include "leaderlength.h"

#include "strtoint.h"

namespace kr {

std::optional<qsizetype> FindTag(const QByteArray &reply, const QByteArray &tag)
{
    // Only the first occurrence is found, so a tag repeated later in the reply is ignored.
    const qsizetype p = reply.indexOf(tag);
    if (p < 0)
        return std::nullopt;
    return p;
}

std::optional<int> DecodeChannelCount(const QByteArray &characters9and10)
{
    // The argument must be exactly these two bytes; a longer, shorter or space-padded array gives
    // none.
    if (characters9and10 == "08")
        return 8;
    if (characters9and10 == "16")
        return 16;
    if (characters9and10 == "32")
        return 32;
    return std::nullopt;
}

QString parameterName(GatewayParameter parameter)
{
    switch (parameter) {
    case GatewayParameter::CommunicationMode: return QStringLiteral("mode");
    case GatewayParameter::ModbusAddress: return QStringLiteral("modbus_address");
    case GatewayParameter::Baud: return QStringLiteral("baud");
    case GatewayParameter::Parity: return QStringLiteral("parity");
    case GatewayParameter::StopBits: return QStringLiteral("stop_bits");
    case GatewayParameter::ChannelType: return QStringLiteral("channel_type");
    case GatewayParameter::FlowUnitSwitch: return QStringLiteral("flow_unit_switch");
    case GatewayParameter::HartMode: return QStringLiteral("hart_mode");
    case GatewayParameter::HartInstrumentType: return QStringLiteral("instrument_type");
    case GatewayParameter::LeaderLength: return QStringLiteral("leader_length");
    case GatewayParameter::CommCount: return QStringLiteral("comm_count");
    }
    return QString();
}

QList<VisibilityChange> ApplyChannelCount(const QByteArray &characters9and10)
{
    // Keep leaves a control's current visibility untouched.
    constexpr Visibility S = Visibility::Show, H = Visibility::Hide, K = Visibility::Keep;
    static const char *const controls[] = {"GroupBox5", "GroupBox7", "GroupBox9", "GroupBox11", "Label10", "Label16",
                                           "Label53",   "Label72",   "Button12",  "Button4",    "Button5"};
    // Column c of every row belongs to controls[c], so the eleven columns must stay in step with
    // the eleven names. Button5 changes only in the last row.
    static const Visibility rows[4][11] = {
        {S, H, H, H, S, H, H, H, H, H, K}, // "08"
        {S, S, H, H, K, K, H, H, H, H, K}, // "16"
        {S, S, S, S, K, K, S, S, S, S, K}, // "32"
        {H, H, H, H, K, H, H, H, H, H, H}, // anything else
    };
    const std::optional<int> count = DecodeChannelCount(characters9and10);
    // "16" gives count 16 and row 1. "8" or "64" gives no count and row 3.
    const int row = !count ? 3 : *count == 8 ? 0 : *count == 16 ? 1 : 2;
    QList<VisibilityChange> out;
    // The result always holds eleven changes, in the order of controls.
    for (int c = 0; c < 11; ++c)
        out.append({QString::fromLatin1(controls[c]), rows[row][c]});
    return out;
}

namespace {

// Collects the updates of one reply, field by field, and stops at the first
// field the integer conversion rejects.
class FieldReader {
public:
    explicit FieldReader(const QByteArray &reply) : reply_(reply) {}

    // Once a field has been rejected, every later index or text call returns at once.
    bool stopped() const { return result_.rejectedField.has_value(); }
    // Moves the result out, so it is called once, after the last field.
    DecodeResult take() { return std::move(result_); }

    // The characters first..first+count-1 (0-based in the reply), or none
    // when the reply ends before the last of them.
    std::optional<QString> chars(qsizetype first, int count) const
    {
        // With a 10-byte reply, first 8 and count 3, 11 exceeds 10, so the field is skipped
        // without stopping the decoding.
        if (first + count > reply_.size())
            return std::nullopt;
        return QString::fromLatin1(reply_.mid(first, count));
    }

    // An index field: its value, less offset, selects an entry of a list of
    // listSize entries; a value naming no entry selects none.
    void index(GatewayParameter parameter, qsizetype first, int count, int listSize, int offset = 0, int channel = 0)
    {
        if (stopped())
            return;
        const auto field = chars(first, count);
        if (!field)
            return;
        // A value the conversion cannot give ends the decoding here, recording the raw characters
        // for the window's error.
        const auto value = tryStrToInt(*field);
        if (!value) {
            result_.rejectedField = *field;
            return;
        }
        // The subtraction is done in 64 bits, so no offset can overflow. With offset 0, a channel
        // type "25" (23 entries) falls outside the list and selects none.
        const qint64 i = qint64(*value) - offset;
        FieldUpdate u;
        u.parameter = parameter;
        u.channel = channel;
        u.kind = FieldUpdate::Index;
        // An out-of-range value means "no selection" (-1) rather than an error, so decoding goes
        // on.
        u.index = (i >= 0 && i < listSize) ? int(i) : -1;
        result_.updates.append(u);
    }

    // A text field: its characters as they stand.
    void text(GatewayParameter parameter, qsizetype first, int count)
    {
        if (stopped())
            return;
        // Text fields are not converted, so they never stop the decoding: a Modbus address of
        // "0A1" passes through as is.
        const auto field = chars(first, count);
        if (!field)
            return;
        FieldUpdate u;
        u.parameter = parameter;
        u.kind = FieldUpdate::Text;
        u.text = *field;
        result_.updates.append(u);
    }

    // Where the fields after tag begin, or none when the reply lacks it.
    std::optional<qsizetype> fieldsAfter(const QByteArray &tag) const
    {
        const auto p = FindTag(reply_, tag);
        if (!p)
            return std::nullopt;
        // For the reply "xxMD:2#", the tag is found at 2, and the fields start at 5, the "2".
        return *p + tag.size();
    }

private:
    // The reader keeps only a reference, so it must not outlive the reply; each decoder creates
    // and discards it within one call.
    const QByteArray &reply_;
    DecodeResult result_;
};

} // namespace

DecodeResult DecodeSystemParameters(const QByteArray &reply)
{
    FieldReader r(reply);
    // Each tag is looked up separately, so the tags' order in the reply does not matter. A missing
    // tag skips its fields only.
    if (const auto f = r.fieldsAfter("MD:"))
        r.index(GatewayParameter::CommunicationMode, *f, 1, ListSize::CommunicationMode);
    if (const auto f = r.fieldsAfter("C1:"))
        r.text(GatewayParameter::ModbusAddress, *f, 3);
    // Three one-character fields in a row; a rejected baud also stops parity and stop bits.
    if (const auto f = r.fieldsAfter("BA:")) {
        r.index(GatewayParameter::Baud, *f, 1, ListSize::Baud);
        r.index(GatewayParameter::Parity, *f + 1, 1, ListSize::Parity);
        r.index(GatewayParameter::StopBits, *f + 2, 1, ListSize::StopBits);
    }
    return r.take();
}

DecodeResult DecodeChannelTypes(const QByteArray &reply, int group)
{
    FieldReader r(reply);
    // Any group other than 1 reads "BE2:".
    const auto f = r.fieldsAfter(group == 1 ? "BE1:" : "BE2:");
    if (f) {
        const int firstChannel = group == 1 ? 1 : 17;
        // The stride is three: two characters plus an unread separator. In group 2, channel 17 is
        // read at f and channel 18 at f + 3.
        for (int k = 0; k < 16; ++k)
            r.index(GatewayParameter::ChannelType, *f + 3 * k, 2, ListSize::ChannelType, 0, firstChannel + k);
    }
    return r.take();
}

DecodeResult DecodeHartParameters(const QByteArray &reply)
{
    FieldReader r(reply);
    // A reply without "QQ" anywhere gives no updates and no rejected field.
    if (!FindTag(reply, "QQ"))
        return r.take();
    if (const auto f = r.fieldsAfter("FMW:"))
        r.index(GatewayParameter::FlowUnitSwitch, *f, 1, ListSize::FlowUnitSwitch);
    if (const auto f = r.fieldsAfter("HART:")) {
        r.index(GatewayParameter::HartMode, *f, 1, ListSize::HartMode);
        r.index(GatewayParameter::HartInstrumentType, *f + 1, 2, ListSize::HartInstrumentType);
        // The subtracted offset turns the leader length itself into its list position.
        r.index(GatewayParameter::LeaderLength, *f + 3, 1, ListSize::LeaderLength, MinLeaderLength);
        // The communication count is the three characters f + 4 to f + 6, kept as text.
        r.text(GatewayParameter::CommCount, *f + 4, 3);
    }
    return r.take();
}

} // namespace kr
