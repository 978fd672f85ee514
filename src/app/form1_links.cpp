// Opening and closing the serial port, connecting and disconnecting TCP.
// No handler here catches an error: the guard around it shows the box.
#include "form1.h"

#include "clientsocket.h"
#include "portfinder.h"
#include "serialport.h"
#include "strtoint.h"

#include <QLabel>
#include <algorithm>
#include <QLineEdit>
#include <QPushButton>

void TForm1::refreshPortList()
{
    QList<std::pair<QString, QString>> entries;
    for (const kr::FoundPort &port : kr::findSerialPorts(deviceRoot))
        entries.append({port.path, port.description});
    SPREALCOM->replaceEntriesFrom(FixedPortCount, entries);
    // The devices come after COM12: a list that scrolled would hide them.
    SPREALCOM->setMaxVisibleItems(std::max(10, std::min(SPREALCOM->count(), MaxPortsShown)));
}

void TForm1::Button1Click()
{
    if (PortOpen) {
        PortOpen = false;
        Button1->setText(QStringLiteral("Open"));
        Comm1->close();
        return;
    }
    Comm1->close();
    kr::SerialSettings settings;
    settings.baudRate = kr::StrToInt(ComboBox11->text());
    settings.parity = ComboBox10->itemIndex();
    settings.commName = SPREALCOM->text();
    Comm1->open(settings); // throws when the port cannot be opened: it stays "Open"
    PortOpen = true;
    Button1->setText(QStringLiteral("Close"));
}

void TForm1::Button8Click()
{
    ClientSocket1->setAddress(Edit2->text());
    ClientSocket1->setPort(kr::StrToInt(Edit34->text()));
    if (!ClientSocket1->active())
        ClientSocket1->setActive(true);
}

void TForm1::Button11Click()
{
    if (ClientSocket1->active())
        ClientSocket1->setActive(false);
    Label146->setText(QStringLiteral("Disconnected state"));
}

void TForm1::ClientSocket1Connecting()
{
    Label146->setText(QStringLiteral("Connecting..."));
}

void TForm1::ClientSocket1Connect()
{
    Label146->setText(QStringLiteral("Connected"));
}

void TForm1::ClientSocket1Disconnect()
{
    Label146->setText(QStringLiteral("Disconnected"));
    ClientSocket1->setActive(false);
}

void TForm1::ClientSocket1Error(kr::SocketErrorEvent, int &)
{
    // The error code is left as it came: the socket goes on to report it.
    Label146->setText(QStringLiteral("Connection failed!"));
}
