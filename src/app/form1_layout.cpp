// Placeholder construction of every control; the real layout replaces it.
#include "form1.h"
#include "logopicture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

template <class T, class... A> static T *named(const char *name, A &&...args)
{
    T *w = new T(std::forward<A>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

void TForm1::createControls()
{
    Image1 = named<kr::LogoPicture>("Image1", this);
    PageControl1 = named<QTabWidget>("PageControl1", this);
    TabSheet1 = named<QWidget>("TabSheet1"); PageControl1->addTab(TabSheet1, QString());
    TabSheet3 = named<QWidget>("TabSheet3"); PageControl1->addTab(TabSheet3, QString());
    TabSheet5 = named<QWidget>("TabSheet5"); PageControl1->addTab(TabSheet5, QString());
    Memo10 = named<QPlainTextEdit>("Memo10", this);
    factoryGroup = new QGroupBox(TabSheet1);
    Label41 = named<QLabel>("Label41", this);
    Label9 = named<QLabel>("Label9", this);
    Label40 = named<QLabel>("Label40", this);
    Label60 = named<QLabel>("Label60", this);
    Label4 = named<QLabel>("Label4", this);
    Label14 = named<QLabel>("Label14", this);
    Label26 = named<QLabel>("Label26", this);
    Label25 = named<QLabel>("Label25", this);
    Label5 = named<QLabel>("Label5", this);
    Label7 = named<QLabel>("Label7", this);
    Label146 = named<QLabel>("Label146", this);
    Label2 = named<QLabel>("Label2", this);
    Label54 = named<QLabel>("Label54", this);
    Label56 = named<QLabel>("Label56", this);
    Label11 = named<QLabel>("Label11", this);
    Label13 = named<QLabel>("Label13", this);
    Label10 = named<QLabel>("Label10", this);
    Label16 = named<QLabel>("Label16", this);
    Label53 = named<QLabel>("Label53", this);
    Label72 = named<QLabel>("Label72", this);
    Label12 = named<QLabel>("Label12", this);
    Label15 = named<QLabel>("Label15", this);
    Label17 = named<QLabel>("Label17", this);
    Label18 = named<QLabel>("Label18", this);
    Label19 = named<QLabel>("Label19", this);
    Label20 = named<QLabel>("Label20", this);
    Label21 = named<QLabel>("Label21", this);
    Label22 = named<QLabel>("Label22", this);
    Label32 = named<QLabel>("Label32", this);
    Label31 = named<QLabel>("Label31", this);
    Label30 = named<QLabel>("Label30", this);
    Label29 = named<QLabel>("Label29", this);
    Label28 = named<QLabel>("Label28", this);
    Label27 = named<QLabel>("Label27", this);
    Label24 = named<QLabel>("Label24", this);
    Label23 = named<QLabel>("Label23", this);
    Label52 = named<QLabel>("Label52", this);
    Label51 = named<QLabel>("Label51", this);
    Label37 = named<QLabel>("Label37", this);
    Label36 = named<QLabel>("Label36", this);
    Label35 = named<QLabel>("Label35", this);
    Label34 = named<QLabel>("Label34", this);
    Label33 = named<QLabel>("Label33", this);
    Label8 = named<QLabel>("Label8", this);
    Label70 = named<QLabel>("Label70", this);
    Label69 = named<QLabel>("Label69", this);
    Label68 = named<QLabel>("Label68", this);
    Label71 = named<QLabel>("Label71", this);
    Label73 = named<QLabel>("Label73", this);
    Label67 = named<QLabel>("Label67", this);
    Label66 = named<QLabel>("Label66", this);
    Label65 = named<QLabel>("Label65", this);
    Label59 = named<QLabel>("Label59", this);
    Label62 = named<QLabel>("Label62", this);
    Label38 = named<QLabel>("Label38", this);
    Label63 = named<QLabel>("Label63", this);
    Label64 = named<QLabel>("Label64", this);
    Label48 = named<QLabel>("Label48", this);
    Label58 = named<QLabel>("Label58", this);
    Label1 = named<QLabel>("Label1", this);
    Label49 = named<QLabel>("Label49", this);
    Label39 = named<QLabel>("Label39", this);
    Label46 = named<QLabel>("Label46", this);
    Label45 = named<QLabel>("Label45", this);
    Label47 = named<QLabel>("Label47", this);
    Label44 = named<QLabel>("Label44", this);
    Label43 = named<QLabel>("Label43", this);
    Label42 = named<QLabel>("Label42", this);
    Label78 = named<QLabel>("Label78", this);
    Label55 = named<QLabel>("Label55", this);
    Label50 = named<QLabel>("Label50", this);
    Label79 = named<QLabel>("Label79", this);
    Label80 = named<QLabel>("Label80", this);
    Label57 = named<QLabel>("Label57", this);
    Label3 = named<QLabel>("Label3", this);
    Label61 = named<QLabel>("Label61", this);
    Edit8 = named<QLineEdit>("Edit8", this);
    Edit2 = named<QLineEdit>("Edit2", this);
    Edit34 = named<QLineEdit>("Edit34", this);
    Edit14 = named<QLineEdit>("Edit14", this);
    PCBSN = named<QLineEdit>("PCBSN", this);
    Edit1 = named<QLineEdit>("Edit1", this);
    Edit9 = named<QLineEdit>("Edit9", this);
    Edit28 = named<QLineEdit>("Edit28", this);
    Edit29 = named<QLineEdit>("Edit29", this);
    Edit31 = named<QLineEdit>("Edit31", this);
    Edit32 = named<QLineEdit>("Edit32", this);
    Edit25 = named<QLineEdit>("Edit25", this);
    Edit26 = named<QLineEdit>("Edit26", this);
    Edit27 = named<QLineEdit>("Edit27", this);
    Edit30 = named<QLineEdit>("Edit30", this);
    Edit10 = named<QLineEdit>("Edit10", this);
    ComboBox2 = named<kr::DropDownList>("ComboBox2", true, this);
    SPREALCOM = named<kr::DropDownList>("SPREALCOM", true, this);
    ComboBox11 = named<kr::DropDownList>("ComboBox11", true, this);
    ComboBox10 = named<kr::DropDownList>("ComboBox10", true, this);
    ComboBox8 = named<kr::DropDownList>("ComboBox8", true, this);
    ComboBox9 = named<kr::DropDownList>("ComboBox9", true, this);
    ComboBox1 = named<kr::DropDownList>("ComboBox1", true, this);
    MODEL = named<kr::DropDownList>("MODEL", true, this);
    JIANZHI = named<kr::DropDownList>("JIANZHI", true, this);
    ComboBox41 = named<kr::DropDownList>("ComboBox41", true, this);
    ComboBox16 = named<kr::DropDownList>("ComboBox16", true, this);
    ComboBox17 = named<kr::DropDownList>("ComboBox17", false, this);
    ComboBox34 = named<kr::DropDownList>("ComboBox34", true, this);
    ComboBox18 = named<kr::DropDownList>("ComboBox18", true, this);
    ComboBox30 = named<kr::DropDownList>("ComboBox30", true, this);
    ComboBox42 = named<kr::DropDownList>("ComboBox42", true, this);
    ComboBox3 = named<kr::DropDownList>("ComboBox3", true, this);
    ComboBox31 = named<kr::DropDownList>("ComboBox31", true, this);
    ComboBox32 = named<kr::DropDownList>("ComboBox32", true, this);
    ComboBox33 = named<kr::DropDownList>("ComboBox33", true, this);
    Button26 = named<QPushButton>("Button26", this);
    Button6 = named<QPushButton>("Button6", this);
    Button30 = named<QPushButton>("Button30", this);
    Button1 = named<QPushButton>("Button1", this);
    Button8 = named<QPushButton>("Button8", this);
    Button11 = named<QPushButton>("Button11", this);
    Button14 = named<QPushButton>("Button14", this);
    Button29 = named<QPushButton>("Button29", this);
    Button9 = named<QPushButton>("Button9", this);
    Button24 = named<QPushButton>("Button24", this);
    Button23 = named<QPushButton>("Button23", this);
    Button5 = named<QPushButton>("Button5", this);
    Button3 = named<QPushButton>("Button3", this);
    Button12 = named<QPushButton>("Button12", this);
    Button4 = named<QPushButton>("Button4", this);
    Button53 = named<QPushButton>("Button53", this);
    Button10 = named<QPushButton>("Button10", this);
    Button31 = named<QPushButton>("Button31", this);
    Button2 = named<QPushButton>("Button2", this);
    Button7 = named<QPushButton>("Button7", this);
    Button16 = named<QPushButton>("Button16", this);
    Button20 = named<QPushButton>("Button20", this);
    GroupBox1 = named<QGroupBox>("GroupBox1", this);
    GroupBox4 = named<QGroupBox>("GroupBox4", this);
    GroupBox6 = named<QGroupBox>("GroupBox6", this);
    GroupBox18 = named<QGroupBox>("GroupBox18", this);
    GroupBox2 = named<QGroupBox>("GroupBox2", this);
    GroupBox5 = named<QGroupBox>("GroupBox5", this);
    GroupBox7 = named<QGroupBox>("GroupBox7", this);
    GroupBox9 = named<QGroupBox>("GroupBox9", this);
    GroupBox11 = named<QGroupBox>("GroupBox11", this);
    GroupBox3 = named<QGroupBox>("GroupBox3", this);
    GroupBox17 = named<QGroupBox>("GroupBox17", this);
    GroupBox8 = named<QGroupBox>("GroupBox8", this);
    GroupBox10 = named<QGroupBox>("GroupBox10", this);
    for (int i = 0; i < 32; ++i)
        Biao[size_t(i)] = named<kr::DropDownList>(QStringLiteral("Biao%1").arg(i + 1).toLatin1().constData(), true, this);
}
