// The window's controls in their design state: every page, group, label,
// list entry, starting text and selection, at fixed pixel positions. There
// are no layout managers: resizing the window moves nothing.
#include "form1.h"
#include "classicstyle.h"
#include "gatewaylists.h"
#include "hartunits.h"
#include "logopicture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <tuple>

// Resources of a static library must be registered by name.
static void registerWindowResources()
{
    Q_INIT_RESOURCE(kr400m);
}

namespace {

constexpr int LabelHeight = 13;
constexpr int EditHeight = 21;
constexpr int ListHeight = 21;

// A design font by its Windows family name; form1.cpp maps these families to
// fonts that exist here. Sizes are character heights in pixels.
QFont designFont(const char *family, int pixelSize, bool bold = false)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A design font colour. Disabled controls keep the window's disabled text
// (dark grey, embossed) unless `evenDisabled`, so that a disabled group
// still looks so.
void setTextColour(QWidget *w, QPalette::ColorRole role, const QColor &colour, bool evenDisabled = false)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    if (evenDisabled)
        p.setColor(QPalette::Disabled, role, colour);
    w->setPalette(p);
}

// The design's bitmap font is narrower than its substitute: a little less
// room between letters lets a list show its whole starting text in the
// design's width.
void tightenLetters(QWidget *w, qreal pixels)
{
    QFont font = w->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -pixels);
    w->setFont(font);
}

template <class T, class... A> T *named(const char *name, A &&...args)
{
    T *w = new T(std::forward<A>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A label at its design position. The width is the design width, widened
// when the text needs more in the substituted font; a right-aligned label
// keeps its right edge and widens to the left.
QLabel *label(const char *name, QWidget *parent, const QString &text, int x, int y, int width,
              Qt::Alignment align = Qt::AlignLeft, const QFont *font = nullptr)
{
    auto *l = named<QLabel>(name, parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    if (font)
        l->setFont(*font);
    const QFontMetrics metrics = l->fontMetrics();
    const int needed = metrics.horizontalAdvance(text) + 1;
    const int height = std::max(LabelHeight, metrics.height() + 1);
    if (needed > width) {
        if (align & Qt::AlignRight)
            x -= needed - width;
        width = needed;
    }
    l->setAlignment(align | Qt::AlignTop);
    l->setGeometry(x, y, width, height);
    return l;
}

QLineEdit *edit(const char *name, QWidget *parent, const QString &text, int x, int y, int width)
{
    auto *e = named<QLineEdit>(name, parent);
    e->setText(text);
    e->setGeometry(x, y, width, EditHeight);
    return e;
}

// A drop-down list holding entries with the entry `index` selected; -1
// selects none and leaves the text empty.
kr::DropDownList *list(const char *name, QWidget *parent, const QStringList &entries, int index, int x, int y,
                       int width, bool editable = true, int height = ListHeight)
{
    auto *d = named<kr::DropDownList>(name, editable, parent);
    d->addItems(entries);
    d->setItemIndex(index);
    d->setGeometry(x, y, width, height);
    if (QLineEdit *field = d->lineEdit()) {
        // A text wider than the field shows its beginning, as a list that
        // the operator is not typing into should.
        QObject::connect(field, &QLineEdit::textChanged, field, [field] {
            if (!field->hasFocus())
                field->setCursorPosition(0);
        });
        field->setCursorPosition(0);
    }
    return d;
}

QPushButton *button(const char *name, QWidget *parent, const QString &caption, int x, int y, int width, int height)
{
    auto *b = named<QPushButton>(name, parent);
    b->setText(caption);
    b->setAutoDefault(false);
    b->setGeometry(x, y, width, height);
    return b;
}

QGroupBox *group(const char *name, QWidget *parent, const QString &caption, int x, int y, int width, int height)
{
    auto *g = name ? named<QGroupBox>(name, parent) : new QGroupBox(parent);
    g->setTitle(caption);
    g->setGeometry(x, y, width, height);
    return g;
}

QStringList numbered(const char *prefix, int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QString::fromLatin1(prefix) + QString::number(i);
    return out;
}

// ---- the three shared lists ----

// ---- the three shared lists ----

QStringList channelNumberList()
{
    return kr::lists::channelNumbers();
}

QStringList instrumentTypeList()
{
    return kr::lists::instrumentTypes();
}

QStringList engineeringUnitList()
{
    return kr::hartUnitNames();
}

const QStringList &parityEntries()
{
    return kr::lists::parities();
}

// One channel group: eight rows 24 pixels apart, a "ChannelN:" label and the
// channel's instrument-type list, which shows "0 Close" with no entry chosen.
void fillChannelGroup(QGroupBox *groupBox, int firstChannel, const std::array<const char *, 8> &labelNames,
                      std::array<QLabel *, 8> &labels, std::array<kr::DropDownList *, 32> &lists, int labelWidth)
{
    const QStringList types = instrumentTypeList();
    for (int row = 0; row < 8; ++row) {
        const int channel = firstChannel + row;
        const int y = 16 + 24 * row;
        labels[size_t(row)] = label(labelNames[size_t(row)], groupBox,
                                    QStringLiteral("Channel%1:").arg(channel), 6, y + 4, labelWidth);
        const QByteArray listName = "Biao" + QByteArray::number(channel);
        kr::DropDownList *l = list(listName.constData(), groupBox, types, -1, 64, y, channel <= 7 ? 146 : 145);
        l->setText(QStringLiteral("0 Close"));
        lists[size_t(channel - 1)] = l;
    }
}

} // namespace

void TForm1::createControls()
{
    registerWindowResources();

    // ---- the window ----
    setWindowTitle(QStringLiteral("KR400-M Series HART Transducer with Software"));
    setWindowIcon(QIcon(QStringLiteral(":/kr400m/kr400m.png")));
    // Client area of a 1183 x 687 window with an ordinary frame (8-pixel
    // borders, 30-pixel title bar).
    move(232, 224);
    resize(1167, 649);
    setFont(designFont("MS Sans Serif", 11));
    {
        QPalette p = palette();
        kr::useClassicPalette(p);
        p.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
        p.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
        setPalette(p);
        setAutoFillBackground(true);
    }

    // ---- title strip ----
    Image1 = named<kr::LogoPicture>("Image1", this);
    Image1->setGeometry(8, 8, 89, 34);
    {
        QFile logo(QStringLiteral(":/kr400m/logo.jpg"));
        if (logo.open(QIODevice::ReadOnly))
            Image1->setPicture(kr::decodeJpeg(logo.readAll()));
    }
    {
        const QFont titleFont = designFont("Segoe UI", 21, true);
        Label41 = label("Label41", this, QStringLiteral("KR400-M Series HART Transducer with Software"), 331, 0, 534,
                        Qt::AlignHCenter, &titleFont);
        Label41->setGeometry(Label41->x(), 0, Label41->width(), 33);
        Label41->setAlignment(Qt::AlignCenter);
        setTextColour(Label41, QPalette::WindowText, Qt::black);
    }
    Label9 = label("Label9", this, QStringLiteral("2024-07-16"), 1048, 8, 54);

    // ---- pages ----
    PageControl1 = named<QTabWidget>("PageControl1", this);
    PageControl1->setGeometry(8, 40, 1153, 481);
    TabSheet1 = named<QWidget>("TabSheet1");
    TabSheet3 = named<QWidget>("TabSheet3");
    TabSheet5 = named<QWidget>("TabSheet5");
    PageControl1->addTab(TabSheet1, QStringLiteral("System Parameter"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Channel Parameter"));
    PageControl1->addTab(TabSheet5, QStringLiteral("Transparent Transmission Test"));
    PageControl1->setCurrentIndex(0);
    // The pages are silver like the window, not the style's lighter page colour.
    for (QWidget *sheet : {TabSheet1, TabSheet3, TabSheet5})
        sheet->setAutoFillBackground(true);

    // ======== page "System Parameter" ========
    QWidget *page = TabSheet1;

    // link row
    {
        // At its design place the label has the 136 pixels up to the selector;
        // its text, a little wider in the substituted font, fits with its
        // letters set a little closer, as the narrower design font had them.
        QFont linkFont = page->font();
        linkFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
        Label4 = label("Label4", page, QStringLiteral("Communication Connection:"), 8, 8, 136, Qt::AlignLeft,
                       &linkFont);
    }
    setTextColour(Label4, QPalette::WindowText, Qt::black);
    ComboBox2 = list("ComboBox2", page,
                     {QStringLiteral("COM Serial Communication"), QStringLiteral("IP Network Communication")}, 0, 144, 8,
                     153);
    setTextColour(ComboBox2, QPalette::Text, Qt::black);
    tightenLetters(ComboBox2, 0.5);
    Button6 = button("Button6", page, QStringLiteral("Communication Query"), 312, 8, 121, 25);

    GroupBox1 = group("GroupBox1", page, QStringLiteral("RS485 Serial Port"), 0, 32, 433, 49);
    // The query button's lowest pixel row reaches into the serial group's
    // top edge; keep the button whole.
    Button6->raise();
    Label14 = label("Label14", GroupBox1, QStringLiteral("Port Number:"), 8, 22, 65);
    SPREALCOM = list("SPREALCOM", GroupBox1, numbered("COM", 1, 12), 3, 76, 18, 57);
    tightenLetters(SPREALCOM, 0.75);
    Label26 = label("Label26", GroupBox1, QStringLiteral("Baud:"), 142, 22, 33);
    ComboBox11 = list("ComboBox11", GroupBox1,
                      {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                       QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                       QStringLiteral("115200")},
                      3, 176, 18, 65);
    Label25 = label("Label25", GroupBox1, QStringLiteral("Parity:"), 250, 22, 41);
    ComboBox10 = list("ComboBox10", GroupBox1, parityEntries(), 0, 292, 18, 57);
    Button1 = button("Button1", GroupBox1, QStringLiteral("Open"), 362, 17, 57, 22);

    GroupBox4 = group("GroupBox4", page, QStringLiteral("Ethernet Params Config"), 448, 0, 417, 81);
    setTextColour(GroupBox4, QPalette::WindowText, Qt::black);
    Label5 = label("Label5", GroupBox4, QStringLiteral("Target IP Address:"), 8, 22, 89);
    Edit2 = edit("Edit2", GroupBox4, QStringLiteral("192.168.0.88"), 100, 18, 97);
    Label7 = label("Label7", GroupBox4, QStringLiteral("Port Number:"), 212, 22, 62);
    Edit34 = edit("Edit34", GroupBox4, QStringLiteral("7000"), 280, 18, 49);
    Button8 = button("Button8", GroupBox4, QStringLiteral("Connect"), 8, 48, 65, 25);
    Button11 = button("Button11", GroupBox4, QStringLiteral("Disconnect"), 80, 48, 65, 25);
    Button14 = button("Button14", GroupBox4, QStringLiteral("Gateway Params Query"), 152, 48, 137, 25);
    Label146 = label("Label146", GroupBox4, QStringLiteral("***"), 304, 54, 97);
    setTextColour(Label146, QPalette::WindowText, Qt::red, true); // the status stays readable

    Button30 = button("Button30", page, QStringLiteral("Parameter Initialization"), 920, 24, 129, 33);

    // "System Parameters": the gateway's settings in the left column
    GroupBox6 = group("GroupBox6", page, QStringLiteral("System Parameters"), 0, 80, 1145, 305);
    Label2 = label("Label2", GroupBox6, QStringLiteral("MODBUS Slave Address:"), 8, 26, 129);
    Edit14 = edit("Edit14", GroupBox6, QStringLiteral("001"), 140, 22, 41);
    Button29 = button("Button29", GroupBox6, QStringLiteral("Set"), 188, 21, 57, 22);

    GroupBox18 = group("GroupBox18", GroupBox6, QStringLiteral("RS485 Communication Parameter Settings"), 8, 56, 241, 81);
    Label54 = label("Label54", GroupBox18, QStringLiteral("Baud:"), 8, 24, 34);
    ComboBox8 = list("ComboBox8", GroupBox18, kr::lists::baudRates(), 3, 44, 20, 65);
    Label56 = label("Label56", GroupBox18, QStringLiteral("Parity:"), 118, 24, 38);
    ComboBox9 = list("ComboBox9", GroupBox18, parityEntries(), 0, 158, 20, 73);
    Label11 = label("Label11", GroupBox18, QStringLiteral("Stop Bit:"), 8, 52, 40);
    ComboBox1 = list("ComboBox1", GroupBox18, kr::lists::stopBits(), 0, 54, 48, 89);
    Button9 = button("Button9", GroupBox18, QStringLiteral("Set"), 176, 47, 57, 22);

    Label13 = label("Label13", GroupBox6, QStringLiteral("Communication Mode"), 8, 150, 113);
    MODEL = list("MODEL", GroupBox6, kr::lists::communicationModes(), 0, 8, 168, 177);
    Button24 = button("Button24", GroupBox6, QStringLiteral("Set"), 190, 167, 57, 22);
    Button23 = button("Button23", GroupBox6, QStringLiteral("System Parameters"), 68, 216, 121, 33);

    // "Channel Enable": four columns of eight channels. The first two
    // channel groups are its own; the third belongs to the page and the
    // fourth to "System Parameters", each stacked above the frames it covers,
    // so that all four stand in one row inside this frame.
    GroupBox2 = group("GroupBox2", GroupBox6, QStringLiteral("Channel Enable"), 256, 8, 881, 297);
    Label10 = label("Label10", GroupBox2, QStringLiteral("Instrument Type"), 72, 16, 79);
    Label16 = label("Label16", GroupBox2, QStringLiteral("Instrument Type"), 288, 16, 79);
    Label53 = label("Label53", GroupBox2, QStringLiteral("Instrument Type"), 504, 16, 79);
    Label72 = label("Label72", GroupBox2, QStringLiteral("Instrument Type"), 720, 16, 79);

    GroupBox5 = group("GroupBox5", GroupBox2, QString(), 8, 32, 217, 217);
    GroupBox7 = group("GroupBox7", GroupBox2, QString(), 224, 32, 217, 217);
    GroupBox11 = group("GroupBox11", GroupBox6, QString(), 912, 40, 217, 217);
    GroupBox9 = group("GroupBox9", page, QString(), 696, 120, 217, 217);
    GroupBox11->raise();
    GroupBox9->raise();

    std::array<QLabel *, 8> row{};
    fillChannelGroup(GroupBox5, 1, {"Label12", "Label15", "Label17", "Label18", "Label19", "Label20", "Label21", "Label22"},
                     row, Biao, 49);
    std::tie(Label12, Label15, Label17, Label18, Label19, Label20, Label21, Label22) =
        std::tie(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
    fillChannelGroup(GroupBox7, 9, {"Label32", "Label31", "Label30", "Label29", "Label28", "Label27", "Label24", "Label23"},
                     row, Biao, 57);
    std::tie(Label32, Label31, Label30, Label29, Label28, Label27, Label24, Label23) =
        std::tie(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
    fillChannelGroup(GroupBox9, 17, {"Label52", "Label51", "Label37", "Label36", "Label35", "Label34", "Label33", "Label8"},
                     row, Biao, 57);
    std::tie(Label52, Label51, Label37, Label36, Label35, Label34, Label33, Label8) =
        std::tie(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
    fillChannelGroup(GroupBox11, 25, {"Label70", "Label69", "Label68", "Label71", "Label73", "Label67", "Label66", "Label65"},
                     row, Biao, 57);
    std::tie(Label70, Label69, Label68, Label71, Label73, Label67, Label66, Label65) =
        std::tie(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);

    Button5 = button("Button5", GroupBox2, QStringLiteral("Query(1-16)"), 112, 264, 89, 25);
    Button3 = button("Button3", GroupBox2, QStringLiteral("Set(1-16)"), 248, 264, 81, 25);
    Button12 = button("Button12", GroupBox2, QStringLiteral("Query(17-32)"), 544, 264, 89, 25);
    Button4 = button("Button4", GroupBox2, QStringLiteral("Set(17-32)"), 680, 264, 81, 25);

    // factory identification: a frame with neither name nor caption
    factoryGroup = group(nullptr, page, QString(), 16, 392, 377, 49);
    factoryGroup->setFont(designFont("Arial", 11));
    setTextColour(factoryGroup, QPalette::WindowText, Qt::black);
    Label59 = label("Label59", factoryGroup, QStringLiteral("PCBSN:"), 8, 18, 37);
    PCBSN = edit("PCBSN", factoryGroup, QStringLiteral("00000000"), 52, 14, 89);
    Label62 = label("Label62", factoryGroup, QStringLiteral("Inspector:"), 150, 18, 48);
    JIANZHI = list("JIANZHI", factoryGroup,
                   {QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003"), QStringLiteral("004"),
                    QStringLiteral("005"), QStringLiteral("006"), QStringLiteral("007"), QStringLiteral("008"),
                    QStringLiteral("009"), QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"),
                    QStringLiteral("104")},
                   0, 202, 14, 89);
    Button53 = button("Button53", factoryGroup, QStringLiteral("Set"), 304, 12, 57, 25);

    // ======== page "Channel Parameter" ========
    page = TabSheet3;
    GroupBox3 = group("GroupBox3", page, QString(), 0, 0, 673, 137);
    Label38 = label("Label38", GroupBox3, QStringLiteral("Instrument Number"), 16, 12, 65);
    ComboBox41 = list("ComboBox41", GroupBox3, channelNumberList(), 0, 16, 32, 65);
    ComboBox41->setMaxVisibleItems(9);
    Label63 = label("Label63", GroupBox3, QStringLiteral("HART Mode"), 128, 12, 60);
    ComboBox16 = list("ComboBox16", GroupBox3, kr::lists::hartModes(), 0, 128, 32, 97);
    Label64 = label("Label64", GroupBox3, QStringLiteral("Instrument Type"), 240, 12, 79);
    ComboBox17 = list("ComboBox17", GroupBox3, kr::lists::hartInstrumentTypes(), 1, 240, 33, 177, false, 19);
    ComboBox17->setMaxVisibleItems(16);
    Label48 = label("Label48", GroupBox3, QStringLiteral("Leader Length"), 432, 12, 57);
    ComboBox34 = list("ComboBox34", GroupBox3, kr::lists::leaderLengths(), 4, 432, 32, 57);
    Label58 = label("Label58", GroupBox3, QStringLiteral("Comm Count"), 520, 12, 49);
    Edit1 = edit("Edit1", GroupBox3, QStringLiteral("60"), 520, 32, 49);
    Button10 = button("Button10", GroupBox3, QStringLiteral("Set"), 600, 30, 57, 25);
    Button31 = button("Button31", GroupBox3, QStringLiteral("HART Parameter Query"), 320, 88, 137, 25);

    // lies over the lower left of the frame above
    GroupBox17 = group("GroupBox17", page, QStringLiteral("KROHNE IFC Series m3/s-->m3/h"), 16, 72, 233, 49);
    GroupBox17->raise();
    ComboBox18 = list("ComboBox18", GroupBox17, kr::lists::flowUnitSwitches(), 0, 16, 18, 81);
    Button2 = button("Button2", GroupBox17, QStringLiteral("Set"), 112, 16, 57, 25);

    // ======== page "Transparent Transmission Test" ========
    page = TabSheet5;
    Label1 = label("Label1", page, QStringLiteral("Instrument Number:"), 16, 12, 97);
    ComboBox30 = list("ComboBox30", page, channelNumberList(), 0, 116, 8, 65);
    Label49 = label("Label49", page, QStringLiteral("HART Command Mode:"), 196, 12, 113);
    ComboBox42 = list("ComboBox42", page, {QStringLiteral("Master Device"), QStringLiteral("Backup Master Device")}, 0,
                      320, 8, 105);
    Label39 = label("Label39", page, QStringLiteral("Preamble Length:"), 440, 12, 87);
    Edit9 = edit("Edit9", page, QStringLiteral("6"), 532, 8, 49);

    GroupBox8 = group("GroupBox8", page, QStringLiteral("HART Instrument Basic Parameters"), 16, 48, 401, 129);
    Label46 = label("Label46", GroupBox8, QStringLiteral("Manufacturing ID:"), 8, 24, 87);
    Edit28 = edit("Edit28", GroupBox8, QString(), 128, 20, 65);
    Label45 = label("Label45", GroupBox8, QStringLiteral("Sensor Type:"), 8, 50, 65);
    Edit29 = edit("Edit29", GroupBox8, QString(), 128, 46, 65);
    Label47 = label("Label47", GroupBox8, QStringLiteral("Preamble Byte Count:"), 8, 76, 107);
    Edit31 = edit("Edit31", GroupBox8, QString(), 128, 72, 65);
    Label44 = label("Label44", GroupBox8, QStringLiteral("Sensor Serial Number:"), 8, 102, 111);
    Edit32 = edit("Edit32", GroupBox8, QString(), 128, 98, 65);
    Button7 = button("Button7", GroupBox8, QStringLiteral("HART Device Parameter Query"), 224, 58, 161, 25);

    GroupBox10 = group("GroupBox10", page, QStringLiteral("Universal HART Real-time Data"), 432, 48, 505, 129);
    {
        const QFont variableFont = designFont("MS Sans Serif", 12);
        const QStringList units = engineeringUnitList();
        struct Row {
            QLabel *&variable;
            const char *variableName;
            QLineEdit *&value;
            const char *valueName;
            QLabel *&unitLabel;
            const char *unitLabelName;
            kr::DropDownList *&unit;
            const char *unitName;
        };
        const Row rows[] = {
            {Label43, "Label43", Edit25, "Edit25", Label50, "Label50", ComboBox3, "ComboBox3"},
            {Label42, "Label42", Edit26, "Edit26", Label79, "Label79", ComboBox31, "ComboBox31"},
            {Label78, "Label78", Edit27, "Edit27", Label80, "Label80", ComboBox32, "ComboBox32"},
            {Label55, "Label55", Edit30, "Edit30", Label57, "Label57", ComboBox33, "ComboBox33"},
        };
        for (int i = 0; i < 4; ++i) {
            const Row &r = rows[i];
            const int y = 20 + 26 * i;
            r.variable = label(r.variableName, GroupBox10, QStringLiteral("Current_Variable%1:").arg(i + 1), 8, y + 3, 100,
                               Qt::AlignLeft, &variableFont);
            r.value = edit(r.valueName, GroupBox10, QString(), 114, y, 81);
            r.unitLabel = label(r.unitLabelName, GroupBox10, QStringLiteral("Unit:"), 204, y + 4, 24);
            r.unit = list(r.unitName, GroupBox10, units, -1, 232, y, 89);
        }
    }
    Button16 = button("Button16", GroupBox10, QStringLiteral("HART Command Query"), 352, 58, 129, 25);

    // manual command row
    Label3 = label("Label3", page, QStringLiteral("HEX  (76 89 FD AD)"), 24, 192, 96);
    Label61 = label("Label61", page, QStringLiteral("Manual HART Command:"), 8, 208, 121);
    Edit10 = edit("Edit10", page, QString(), 136, 200, 489);
    Button20 = button("Button20", page, QStringLiteral("Send"), 640, 200, 57, 25);

    // ---- buffer area ----
    Label40 = label("Label40", this, QStringLiteral("Send Buffer:"), 40, 536, 73, Qt::AlignRight);
    Edit8 = edit("Edit8", this, QString(), 136, 528, 761);
    Label60 = label("Label60", this, QStringLiteral("Receive Buffer:"), 32, 568, 81, Qt::AlignRight);
    Memo10 = named<QPlainTextEdit>("Memo10", this);
    Memo10->setGeometry(136, 560, 761, 65);
    Memo10->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo10->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo10->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo10->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Button26 = button("Button26", this, QStringLiteral("Clear Buffer"), 32, 600, 81, 25);

    // Made last, so that it is destroyed after every control that uses it.
    // Only the controls that draw a frame or a text through the style need
    // it (an edit box draws its text itself, in the palette's colour); giving
    // it to every widget would slow the start by a fifth.
    auto *classicStyle = new kr::ClassicStyle;
    classicStyle->setParent(this);
    for (QWidget *w : findChildren<QWidget *>()) {
        const auto *list = qobject_cast<QComboBox *>(w);
        if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QGroupBox *>(w) ||
            (list && !list->isEditable()))
            w->setStyle(classicStyle);
    }
}
