/*
 * Turns each cut request into an answer: blanks get none, noise gets an error reply, text commands
 * run against the gateway state, and complete HART frames go to the instrument of their channel.
 * Thirty-two instruments exist whatever the channel count, and each HART answer is given the
 * clock's current time.
 */
#include "gateway.h"
#include "gatewaytext.h"

namespace kr::sim {

Gateway::Gateway(int channelCount) : state_(channelCount)
{
    // One instrument per possible channel, so instrument(channel) stays in range for channels 1 to
    // 32 even beyond the configured count.
    for (int c = 1; c <= 32; ++c)
        instruments_.push_back(HartInstrument::forChannel(c));
    started_.start();
    clock_ = [this] { return double(started_.nsecsElapsed()) / 1e9; };
}

Answer Gateway::handle(const Request &r)
{
    switch (r.kind) {
    case Request::Blank:
        return {std::nullopt, QStringLiteral("blanks, ignored")};
    case Request::Noise:
        return {errorReply("UNKNOWN COMMAND"), QStringLiteral("not a request")};
    case Request::Text: {
        const bool ignore = ignored(r.bytes);
        // An ignored setting runs against this copy, so its reply is as usual but state_ stays
        // unchanged.
        GatewayState scratch = state_;
        Answer a{handleTextCommand(ignore ? scratch : state_, r.bytes), QString()};
        a.note = r.bytes.startsWith("QQQ#")   ? QStringLiteral("query")
                 : r.bytes.startsWith("QQS#") ? QStringLiteral("setting")
                                              : QStringLiteral("factory identification");
        if (a.reply->startsWith("QQE#"))
            a.note += QStringLiteral(", refused");
        else if (ignore)
            a.note += QStringLiteral(", acknowledged but not taken");
        if (!r.complete)
            a.note += QStringLiteral(", incomplete");
        return a;
    }
    case Request::Hart:
        return handleHart(r);
    }
    return {};
}

const QStringList &Gateway::settingTags()
{
    static const QStringList tags{"ADR", "BA", "MD", "BE1", "BE2", "HA", "FMW", "RESET", "PCBSN"};
    return tags;
}

bool Gateway::ignored(const QByteArray &command) const
{
    for (const QString &tag : ignoredSettings_) {
        // "ALL" covers every setting and every factory command, but never a query.
        if (tag == QLatin1String("ALL"))
            return command.startsWith("QQS#") || command.startsWith("KRTECH#");
        // PCBSN is set by a factory command, the other tags by a setting command; for example, tag
        // "BA" gives the prefix "QQS#BA".
        const QByteArray prefix = tag == QLatin1String("PCBSN") ? QByteArray("KRTECH#PCBSN:") : "QQS#" + tag.toLatin1();
        if (command.startsWith(prefix))
            return true;
    }
    return false;
}

Answer Gateway::handleHart(const Request &r)
{
    // Frames without the pass-through header go to channel 1's instrument.
    const int channel = r.channel < 0 ? 1 : r.channel + 1;
    const QString where = r.channel < 0 ? QStringLiteral("bare frame, channel 1") : QStringLiteral("channel %1").arg(channel);
    if (!r.complete)
        return {std::nullopt, where + QStringLiteral(": incomplete HART frame, no answer")};
    // Instruments exist up to channel 32, so this check is what leaves frames beyond the
    // configured count unanswered.
    if (channel > state_.channelCount)
        return {std::nullopt, where + QStringLiteral(": no such channel, no answer")};
    QString why;
    Answer a;
    // The instrument reads only the frame, which starts after the pass-through header when there
    // is one.
    a.reply = instruments_[size_t(channel - 1)].answer(r.bytes.mid(r.frameAt), now(), &why);
    a.note = where + QStringLiteral(": ") + why;
    return a;
}

} // namespace kr::sim
