// The gateway configuration commands and the decoding of their replies.
// Each command empties the send and receive boxes, reads its controls in the
// order of the bytes they fill (a text that is no number ends the handler
// there, with nothing written and the awaited reply unchanged), shows and
// writes the command, and then records the reply it awaits.
#include "form1.h"

#include "errors.h"
#include "gatewaycommands.h"
#include "gatewayreplies.h"
#include "strtoint.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

void emptyBuffers(TForm1 &form)
{
    form.Edit8->clear();
    form.Memo10->clear();
}

kr::ChannelTypeIndexes channelTypesOfGroup(const TForm1 &form, int group)
{
    kr::ChannelTypeIndexes indexes{};
    const int first = group == 1 ? 0 : kr::ChannelsPerGroup;
    for (int k = 0; k < kr::ChannelsPerGroup; ++k)
        indexes[size_t(k)] = form.Biao[size_t(first + k)]->itemIndex();
    return indexes;
}

} // namespace

void TForm1::Button6Click()
{
    emptyBuffers(*this);
    placeShowAndWrite(kr::communicationQuery(), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::ChannelCount, kr::Notice::ConnectionTimeout);
}

void TForm1::Button23Click()
{
    emptyBuffers(*this);
    placeShowAndWrite(kr::systemParametersQuery(), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::SystemParameters, kr::Notice::Bang);
}

void TForm1::Button5Click()
{
    emptyBuffers(*this);
    placeShowAndWrite(kr::channelTypesQuery(1), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::ChannelTypes1, kr::Notice::Bang);
}

void TForm1::Button12Click()
{
    emptyBuffers(*this);
    placeShowAndWrite(kr::channelTypesQuery(2), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::ChannelTypes2, kr::Notice::Bang);
}

void TForm1::Button31Click()
{
    emptyBuffers(*this);
    placeShowAndWrite(kr::hartParametersQuery(ComboBox41->itemIndex()), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::HartParameters, kr::Notice::Bang);
}

void TForm1::Button29Click()
{
    emptyBuffers(*this);
    const qint32 address = kr::StrToInt(Edit14->text());
    placeShowAndWrite(kr::modbusAddressCommand(address), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
}

void TForm1::Button9Click()
{
    emptyBuffers(*this);
    const qint32 baud = ComboBox8->itemIndex();
    const qint32 parity = ComboBox9->itemIndex();
    const qint32 stopBits = ComboBox1->itemIndex();
    placeShowAndWrite(kr::rs485Command(baud, parity, stopBits), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
}

void TForm1::Button24Click()
{
    emptyBuffers(*this);
    // Serial at selector index 0, TCP at index 1, nowhere otherwise; the
    // reply is awaited in every case.
    placeShowAndWrite(kr::communicationModeCommand(MODEL->itemIndex()), false, SendLink::SerialAt0TcpAt1);
    exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
}

void TForm1::Button3Click()
{
    emptyBuffers(*this);
    placeShowAndWrite(kr::channelTypesCommand(1, channelTypesOfGroup(*this, 1)), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
}

void TForm1::Button4Click()
{
    emptyBuffers(*this);
    placeShowAndWrite(kr::channelTypesCommand(2, channelTypesOfGroup(*this, 2)), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
}

void TForm1::Button10Click()
{
    emptyBuffers(*this);
    const qint32 channel = ComboBox41->itemIndex();
    const qint32 hartMode = ComboBox16->itemIndex();
    const qint32 instrumentType = ComboBox17->itemIndex();
    const qint32 leaderLength = ComboBox34->itemIndex();
    const qint32 commCount = kr::StrToInt(Edit1->text());
    placeShowAndWrite(kr::hartParametersCommand(channel, hartMode, instrumentType, leaderLength, commCount), true,
                      SendLink::Selected);
    exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
}

void TForm1::Button2Click()
{
    emptyBuffers(*this);
    const qint32 channel = ComboBox41->itemIndex();
    const qint32 flowSwitch = ComboBox18->itemIndex();
    // The flow-unit switch always goes out on the serial port.
    placeShowAndWrite(kr::flowUnitCommand(channel, flowSwitch), false, SendLink::Serial);
    exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
}

void TForm1::Button30Click()
{
    emptyBuffers(*this);
    placeShowAndWrite(kr::resetCommand(), false, SendLink::Selected);
    exchange->AwaitReply(kr::Reply::Acknowledge, kr::Notice::Silent);
}

void TForm1::Button53Click()
{
    // The factory command is text of its own (not in FrameBuffer), always
    // goes out on the serial port, and arms no timeout: TimeoutNotice and
    // Timer3 stay as the previous command left them.
    const qint32 serialNumber = kr::StrToInt(PCBSN->text());
    const qint32 inspector = kr::StrToInt(JIANZHI->text());
    const QByteArray command = kr::factoryCommand(serialNumber, inspector);
    Edit8->setText(QString::fromLatin1(command));
    exchange->awaitReplyWithoutTimer(kr::Reply::Acknowledge);
    Memo10->clear();
    exchange->writeSerial(command);
}

// ---- replies ----

namespace {

// The control that shows a gateway parameter.
QWidget *controlFor(TForm1 &form, const kr::FieldUpdate &u)
{
    using P = kr::GatewayParameter;
    switch (u.parameter) {
    case P::CommunicationMode: return form.MODEL;
    case P::ModbusAddress: return form.Edit14;
    case P::Baud: return form.ComboBox8;
    case P::Parity: return form.ComboBox9;
    case P::StopBits: return form.ComboBox1;
    case P::ChannelType: return u.channel >= 1 && u.channel <= 32 ? form.Biao[size_t(u.channel - 1)] : nullptr;
    case P::FlowUnitSwitch: return form.ComboBox18;
    case P::HartMode: return form.ComboBox16;
    case P::HartInstrumentType: return form.ComboBox17;
    case P::LeaderLength: return form.ComboBox34;
    case P::CommCount: return form.Edit1;
    }
    return nullptr;
}

// Applies a decoder's updates in order, then raises the conversion error of
// the field that ended the decoding, if any.
void applyUpdates(TForm1 &form, const kr::DecodeResult &result)
{
    for (const kr::FieldUpdate &u : result.updates) {
        QWidget *control = controlFor(form, u);
        if (u.kind == kr::FieldUpdate::Index) {
            if (auto *list = qobject_cast<kr::DropDownList *>(control))
                list->setItemIndex(u.index);
        } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            edit->setText(u.text);
        }
    }
    if (result.rejectedField)
        throw kr::EConvertError(kr::invalidIntegerMessage(*result.rejectedField));
}

} // namespace

void TForm1::applyChannelCount(const QByteArray &characters9and10)
{
    for (const kr::VisibilityChange &c : kr::ApplyChannelCount(characters9and10)) {
        if (c.visibility == kr::Visibility::Keep)
            continue;
        if (auto *w = findChild<QWidget *>(c.control))
            w->setVisible(c.visibility == kr::Visibility::Show);
    }
}

void TForm1::decodeSystemParameters()
{
    // Timer2Timer has already set PendingReply and TimeoutNotice to 0.
    applyUpdates(*this, kr::DecodeSystemParameters(exchange->ReplyText));
}

void TForm1::decodeChannelTypes(int group)
{
    applyUpdates(*this, kr::DecodeChannelTypes(exchange->ReplyText, group));
}

void TForm1::decodeHartParameters()
{
    // PendingReply stays 301: later blocks are decoded again.
    applyUpdates(*this, kr::DecodeHartParameters(exchange->ReplyText));
}
