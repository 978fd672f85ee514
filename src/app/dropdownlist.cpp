#include "dropdownlist.h"

#include "entrydetaildelegate.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QScreen>
#include <QStyleOptionComboBox>

namespace kr {

DropDownList::DropDownList(bool editable, QWidget *parent) : QComboBox(parent)
{
    if (editable) {
        // What setEditable(true) does, without building the popup first
        // (unless the style wants its scroll bar set now): the window has
        // some forty of these lists, and their popups are made when first
        // opened instead of at start.
        auto *field = new QLineEdit(this);
        field->setPalette(palette());
        setLineEdit(field);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        if (style()->styleHint(QStyle::SH_ComboBox_Popup, &option, this))
            view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Typed text stays as typed: no entry is added and none is completed.
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            typedOver_ = true;
            emit changedByOperator();
        });
    }
    connect(this, &QComboBox::activated, this, [this] {
        typedOver_ = false;
        emit changedByOperator();
    });
}

int DropDownList::itemIndex() const
{
    return typedOver_ ? -1 : currentIndex();
}

void DropDownList::setItemIndex(int index)
{
    typedOver_ = false;
    if (index < 0 || index >= count())
        index = -1;
    if (index == -1 && isEditable()) {
        setCurrentIndex(-1);
        setEditText(QString());
    } else {
        setCurrentIndex(index);
    }
}

void DropDownList::setText(const QString &text)
{
    if (isEditable())
        setEditText(text);
    typedOver_ = currentIndex() >= 0 && text != itemText(currentIndex());
}

} // namespace kr

namespace kr {

void DropDownList::replaceEntriesFrom(int first, const QList<std::pair<QString, QString>> &entries)
{
    const QString shown = text();
    const int current = currentIndex();
    const QString currentEntry = current >= 0 ? itemText(current) : QString();
    const bool typedOver = typedOver_;
    while (count() > first)
        removeItem(count() - 1);
    for (const auto &[entry, detail] : entries) {
        addItem(entry);
        setItemData(count() - 1, detail, DetailRole);
        if (!detail.isEmpty())
            setItemData(count() - 1, detail, Qt::ToolTipRole);
    }
    setCurrentIndex(current >= 0 && current < first ? current : findText(currentEntry, Qt::MatchExactly));
    if (isEditable())
        setEditText(shown);
    typedOver_ = typedOver;
}

void DropDownList::showPopup()
{
    emit aboutToShowPopup();
    const int rowWidth = widestEntryWithDetail();
    QComboBox::showPopup();
    // The list opens as wide as the entries' texts; entries with a detail
    // need more. Widened to the left where the screen ends on the right.
    QWidget *popup = view()->window();
    const int wanted = rowWidth + popup->width() - view()->viewport()->width();
    if (rowWidth == 0 || popup == window() || popup->width() >= wanted)
        return;
    QRect area = popup->geometry();
    area.setWidth(wanted);
    if (const QScreen *screen = popup->screen()) {
        const QRect room = screen->availableGeometry();
        if (area.right() > room.right())
            area.moveRight(std::max(room.right(), room.left() + wanted - 1));
    }
    popup->setGeometry(area);
}

int DropDownList::widestEntryWithDetail()
{
    bool anyDetail = false;
    for (int i = 0; i < count() && !anyDetail; ++i)
        anyDetail = !itemData(i, DetailRole).toString().isEmpty();
    if (!anyDetail)
        return 0;
    QAbstractItemView *list = view();
    if (!detailDelegate_) {
        detailDelegate_ = new EntryDetailDelegate(list->itemDelegate(), this);
        list->setItemDelegate(detailDelegate_);
        // Long device names read better at the font's own letter spacing
        // than at the one that fits a short text into the closed box.
        QFont readable = font();
        readable.setLetterSpacing(QFont::PercentageSpacing, 100);
        list->setFont(readable);
    }
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.fontMetrics = list->fontMetrics();
    detailDelegate_->fitColumnTo(*model(), option);
    int widest = 0;
    for (int row = 0; row < count(); ++row)
        widest = std::max(widest, detailDelegate_->sizeHint(option, model()->index(row, modelColumn())).width());
    return widest;
}

} // namespace kr
