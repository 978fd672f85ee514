// The receive handlers, the timers and the send path's window side.
#include "form1.h"

#include "clientsocket.h"
#include "hexbytes.h"
#include "linkport.h"
#include "messages.h"
#include "serialport.h"

#include <QLineEdit>
#include <QPlainTextEdit>

void TForm1::Comm1ReceiveData(const QByteArray &block)
{
    // The tracker gets the block together with what the serial link port reports as its arrival.
    exchange->Comm1ReceiveData(block, exchange->serialLink().arrivalOfDelivery());
}

void TForm1::ClientSocket1Read()
{
    exchange->ClientSocket1Read();
}

void TForm1::Timer2Timer()
{
    exchange->Timer2Timer();
}

void TForm1::Timer3Timer()
{
    exchange->Timer3Timer();
}

void TForm1::Button26Click()
{
    Memo10->clear();
}

int TForm1::linkSelectorIndex() const
{
    // This is -1 when the operator typed over the selector or nothing is selected, which the
    // SerialAt0TcpAt1 case below treats as neither link.
    return ComboBox2->itemIndex();
}

void TForm1::showReceived(const QString &text)
{
    Memo10->setPlainText(text);
}

void TForm1::placeShowAndWrite(const QByteArray &frame, bool showHex, SendLink link)
{
    // The bytes placeFrame returns, not `frame`, are shown and written, so the box and the link
    // agree.
    const QByteArray sent = exchange->placeFrame(frame);
    Edit8->setText(showHex ? kr::HexDump(reinterpret_cast<const std::uint8_t *>(sent.constData()), int(sent.size()))
                           : QString::fromLatin1(sent));
    switch (link) {
    case SendLink::Selected:
        exchange->WriteToLink(sent);
        break;
    case SendLink::Serial:
        exchange->writeSerial(sent);
        break;
    case SendLink::SerialAt0TcpAt1: {
        const int index = ComboBox2->itemIndex();
        // Any other index, -1 included, writes nothing; the caller still awaits its reply.
        if (index == 0)
            exchange->writeSerial(sent);
        else if (index == 1)
            exchange->writeTcp(sent);
        break;
    }
    }
}

void TForm1::setHartIdentity(const kr::HartIdentity &identity)
{
    HartIdentity = identity;
    // Keeps the working array's device ID and device type in step with the identity just stored.
    exchange->mirrorIdentity(identity.deviceId, identity.deviceType);
}

void TForm1::decodeReply(qint32 replyCode)
{
    switch (replyCode) {
    case kr::Reply::HartIdentity:
        decodeHartIdentity();
        break;
    case kr::Reply::HartVariables:
        decodeHartVariables();
        break;
    case kr::Reply::SystemParameters:
        decodeSystemParameters();
        break;
    case kr::Reply::ChannelTypes1:
        decodeChannelTypes(1);
        break;
    case kr::Reply::ChannelTypes2:
        decodeChannelTypes(2);
        break;
    case kr::Reply::HartParameters:
        decodeHartParameters();
        break;
    // Any other reply code is ignored.
    default:
        break;
    }
}

void TForm1::showTimeoutNotice(qint32 notice)
{
    // Any other notice, such as Silent, shows nothing.
    if (notice == kr::Notice::ConnectionTimeout)
        kr::showNotice(QStringLiteral("Connection timeout!"));
    else if (notice == kr::Notice::Bang)
        kr::showNotice(QStringLiteral("!"));
}
