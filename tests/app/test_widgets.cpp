// The window's widget layer: its message box and its drop-down lists.
#include "dropdownlist.h"
#include "messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void defaultBoxShowsPlainText_data();
    void defaultBoxShowsPlainText();
    void errorBoxShowsReasonUnderMessage();
    void dropDownListIndexRules();
};

void TestWidgets::defaultBoxShowsPlainText_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("shown");
    QTest::newRow("error box") << true << int(QMessageBox::Critical) << "<b>QQS#OK</b>.";
    QTest::newRow("notice") << false << int(QMessageBox::NoIcon) << "<b>QQS#OK</b>";
}

void TestWidgets::defaultBoxShowsPlainText()
{
    QFETCH(bool, error);
    QFETCH(int, icon);
    QFETCH(QString, shown);

    // The real presenter: the box must render the text as it stands, with
    // its icon and one OK button.
    kr::installMessageBoxes();
    kr::setBoxPresenter({});
    struct Seen {
        Qt::TextFormat format = Qt::RichText;
        QString caption, text;
        int icon = -1;
        QList<QAbstractButton *>::size_type buttons = 0;
        QString buttonText;
        bool seen = false;
    } seen;
    // Looks for the modal box until it is there, then closes it.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.seen = true;
        seen.format = box->textFormat();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = int(box->icon());
        seen.buttons = box->buttons().size();
        seen.buttonText = box->buttons().value(0) ? box->buttons().value(0)->text() : QString();
        box->accept();
    });
    poll.start();
    if (error)
        kr::showErrorBox(QStringLiteral("<b>QQS#OK</b>"));
    else
        kr::showNotice(QStringLiteral("<b>QQS#OK</b>"));
    poll.stop();
    QVERIFY(seen.seen);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.caption, kr::programTitle());
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.buttonText.remove(QLatin1Char('&')), QStringLiteral("OK"));
}

// The reason of a failure goes under the message, which stays as it is; a
// box without one has no informative text, even right after one that had.
void TestWidgets::errorBoxShowsReasonUnderMessage()
{
    kr::installMessageBoxes();
    kr::setBoxPresenter({});
    struct Seen {
        QString text, informative;
        Qt::TextFormat informativeFormat = Qt::RichText;
        bool wrapped = true;
    };
    QList<Seen> seen;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        Seen s{box->text(), box->informativeText()};
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            s.informativeFormat = label->textFormat();
            s.wrapped = label->wordWrap();
        }
        seen << s;
        box->accept();
    });
    poll.start();
    const QString reason = QStringLiteral("/dev/ttyUSB0: Permission denied.\n<b>sudo adduser ann dialout</b>");
    kr::showErrorBox(QStringLiteral("Error opening serial port"), reason);
    QCOMPARE(kr::lastBoxDetail(), reason);
    kr::showErrorBox(QStringLiteral("Unable to create event"));
    QCOMPARE(kr::lastBoxDetail(), QString());
    poll.stop();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].text, QStringLiteral("Error opening serial port."));
    QCOMPARE(seen[0].informative, reason);
    QCOMPARE(seen[0].informativeFormat, Qt::PlainText);
    QVERIFY(!seen[0].wrapped); // a device path is never broken across lines
    QCOMPARE(seen[1].text, QStringLiteral("Unable to create event."));
    QCOMPARE(seen[1].informative, QString());
}

void TestWidgets::dropDownListIndexRules()
{
    kr::DropDownList list(true);
    list.addItems({QStringLiteral("No.1"), QStringLiteral("No.2"), QStringLiteral("No.3")});
    QSignalSpy operatorChanges(&list, &kr::DropDownList::changedByOperator);

    list.setItemIndex(2);
    QCOMPARE(list.itemIndex(), 2);
    QCOMPARE(list.text(), QStringLiteral("No.3"));
    list.setItemIndex(3);
    QCOMPARE(list.itemIndex(), -1);
    QCOMPARE(list.text(), QString());
    list.setItemIndex(-5);
    QCOMPARE(list.itemIndex(), -1);
    QCOMPARE(operatorChanges.size(), 0);

    // Text typed over an entry leaves no entry selected, and is what the text reads.
    list.setItemIndex(0);
    list.lineEdit()->selectAll();
    QTest::keyClicks(list.lineEdit(), QStringLiteral("COM7"));
    QCOMPARE(list.itemIndex(), -1);
    QCOMPARE(list.text(), QStringLiteral("COM7"));
    QCOMPARE(list.count(), 3);
    QVERIFY(operatorChanges.size() >= 1);
    QTest::keyClick(list.lineEdit(), Qt::Key_Return);
    QCOMPARE(list.count(), 3); // typed text never becomes an entry

    // A text shown with no entry selected, as the channel lists start.
    list.setItemIndex(-1);
    list.setText(QStringLiteral("0 Close"));
    QCOMPARE(list.itemIndex(), -1);
    QCOMPARE(list.text(), QStringLiteral("0 Close"));

    kr::DropDownList fixed(false);
    fixed.addItems({QStringLiteral("a"), QStringLiteral("b")});
    fixed.setItemIndex(1);
    QCOMPARE(fixed.itemIndex(), 1);
    QVERIFY(!fixed.isEditable());
}

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
