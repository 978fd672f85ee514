#include "dropdownlist.h"

#include <QAbstractItemView>
#include <QLineEdit>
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
