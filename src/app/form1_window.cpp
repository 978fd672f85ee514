// Program start state, the serial and network modes, the page control, and
// the launcher of the gateway parameter tool.
#include "form1.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

namespace {

// The gateway parameter tool is looked for beside our own executable only.
const QString GatewayToolName = QStringLiteral("KRGWT3.EXE");

} // namespace

void TForm1::FormCreate()
{
    Button6->setEnabled(true);
    exchange->stopTimers();
    // Timer4 and Timer5 have no handlers; switching them changes nothing,
    // so they are not built.
    Edit1->clear(); // the design text "60" is never seen
    ComboBox2->setItemIndex(0); // a change by the program: ComboBox2Change does not run
    // serial mode, set directly
    GroupBox1->setEnabled(true);
    GroupBox4->setEnabled(false);
    Button1->setEnabled(true);
    Button8->setEnabled(false);
    Button11->setEnabled(false);
    Button14->setEnabled(false);
}

void TForm1::ComboBox2Change()
{
    // Index 0 is the serial link; anything else, including no entry at all
    // (the text typed over), is the network. Nothing is opened or closed:
    // the link for each command is chosen when it is sent.
    const bool serial = ComboBox2->itemIndex() == 0;
    GroupBox1->setEnabled(serial);
    GroupBox4->setEnabled(!serial);
    Button1->setEnabled(serial);
    Button8->setEnabled(!serial);
    Button11->setEnabled(!serial);
    Button14->setEnabled(!serial);
}

void TForm1::PageControl1Change()
{
    // The page switch is the page control's own business.
}

void TForm1::Button14Click()
{
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + GatewayToolName;
    const QFileInfo tool(path);
    if (!tool.exists())
        return; // nothing to report
    if (tool.isFile() && tool.isExecutable()) {
        // No arguments; it inherits our current directory. We do not wait.
        QProcess::startDetached(path, {});
    } else {
        // Not a program here: let the desktop open it with whatever it
        // associates with the file.
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}
