// HART pass-through: command 0, command 3 and typed frames sent through the
// gateway, and the decoding of the instrument's replies into the page's
// boxes. The requests are shown in hex and arm Timer3 with whatever interval
// it last had; their replies come back through Timer2Timer.
#include "form1.h"

#include "errors.h"
#include "hartreplies.h"
#include "hartrequests.h"
#include "messages.h"
#include "strtoint.h"
#include "typedframe.h"

#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

static_assert(kr::HartFrameCapacity == kr::ExchangeMemory::FrameSize, "HART frames are assembled in FrameBuffer");

namespace {

// A preamble count that converts but would not fit the frame buffer is
// refused before anything is emptied or sent. A text that does not convert
// is left to the conversion at its place in the handler.
void refuseUnfitPreambles(const QString &text, int overhead)
{
    if (const auto n = kr::tryStrToInt(text); n && !kr::preamblesFit(*n, overhead))
        throw kr::AppError(kr::preambleRangeMessage(*n, overhead));
}

kr::ReceivedBytes receivedBytes(const kr::ExchangeTracker &exchange)
{
    return {exchange.memory.rxBytes(), kr::ExchangeMemory::RxSize, exchange.rxLength()};
}

template <class T>
QString decimalOrEmpty(const std::optional<T> &value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

void TForm1::Button7Click()
{
    refuseUnfitPreambles(Edit9->text(), kr::Command0Overhead);
    for (QLineEdit *box : {Edit8, Edit28, Edit29, Edit31, Edit32})
        box->clear();
    Memo10->clear();
    const int preambles = kr::StrToInt(Edit9->text());
    placeShowAndWrite(kr::command0Request(ComboBox30->itemIndex(), ComboBox42->itemIndex(), preambles), true,
                      SendLink::Selected);
    exchange->awaitReplyKeepingInterval(kr::Reply::HartIdentity, kr::Notice::Silent);
}

void TForm1::Button16Click()
{
    refuseUnfitPreambles(Edit9->text(), kr::Command3Overhead);
    // The unit lists keep their selection.
    for (QLineEdit *box : {Edit8, Edit25, Edit26, Edit27, Edit30})
        box->clear();
    Memo10->clear();
    const int preambles = kr::StrToInt(Edit9->text());
    placeShowAndWrite(kr::command3Request(ComboBox30->itemIndex(), ComboBox42->itemIndex(), HartIdentity, preambles),
                      true, SendLink::Selected);
    exchange->awaitReplyKeepingInterval(kr::Reply::HartVariables, kr::Notice::Silent);
}

void TForm1::Button20Click()
{
    using Outcome = kr::TypedFrameCut::Outcome;
    const kr::TypedFrameCut cut = kr::cutTypedFrame(Edit10->text());
    if (cut.outcome == Outcome::Bytes)
        refuseUnfitPreambles(Edit9->text(), kr::typedFrameOverhead(int(cut.bytes.size())));
    Edit8->clear();
    Memo10->clear();
    switch (cut.outcome) {
    case Outcome::NoSeparator:
        kr::showNotice(QStringLiteral("NO SPACK"));
        return;
    case Outcome::NotHex:
        kr::showNotice(QStringLiteral("Data eeore!"));
        return;
    case Outcome::NotAnInteger:
        throw kr::EConvertError(kr::invalidIntegerMessage(cut.conversionText));
    case Outcome::Bytes:
        break;
    }
    const int preambles = kr::StrToInt(Edit9->text());
    placeShowAndWrite(kr::typedFrame(cut.bytes, preambles), true, SendLink::Selected);
    exchange->awaitReplyKeepingInterval(kr::Reply::HartTyped, kr::Notice::Silent);
}

// Timer2Timer has already set PendingReply to 0 and stopped Timer3.
void TForm1::decodeHartIdentity()
{
    const kr::Command0Reply reply = kr::decodeCommand0Reply(receivedBytes(*exchange));
    // A field whose bytes lie past the receive buffer is not read: its box
    // stays empty and the identity keeps that field.
    Edit28->setText(decimalOrEmpty(reply.manufacturerId));
    Edit29->setText(decimalOrEmpty(reply.deviceType));
    Edit31->setText(decimalOrEmpty(reply.preambleCount));
    Edit32->setText(reply.deviceId ? QString::number(kr::deviceIdNumber(*reply.deviceId)) : QString());
    if (reply.found)
        setHartIdentity(reply.appliedTo(HartIdentity));
}

void TForm1::decodeHartVariables()
{
    const kr::Command3Reply reply = kr::decodeCommand3Reply(receivedBytes(*exchange), QLocale().decimalPoint());
    QLineEdit *const values[4] = {Edit25, Edit26, Edit27, Edit30};
    kr::DropDownList *const units[4] = {ComboBox3, ComboBox31, ComboBox32, ComboBox33};
    for (int i = 0; i < reply.count; ++i) {
        const kr::VariableUpdate &u = reply.updates[size_t(i)];
        if (u.valueText)
            values[u.variable]->setText(*u.valueText);
        if (u.unitItem)
            units[u.variable]->setItemIndex(*u.unitItem);
    }
}
