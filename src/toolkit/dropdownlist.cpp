/*
 * Tells the operator's choices apart from the program's. Typing emits changedByOperator and marks
 * the text as typed over, which makes itemIndex report -1 even while currentIndex still names an
 * entry. setItemIndex and setText are how the program changes the list, and neither emits
 * changedByOperator.
 */
#include "dropdownlist.h"

#include <QLineEdit>

namespace kr {

DropDownList::DropDownList(bool editable, QWidget *parent) : QComboBox(parent)
{
    setEditable(editable);
    if (editable) {
        // Typed text stays as typed: no entry is added and none is completed.
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            typedOver_ = true;
            emit changedByOperator();
        });
    }
    // activated fires only when the operator picks an entry, never on setCurrentIndex, so picking
    // clears the typed-over mark and setItemIndex stays silent.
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
    // An out-of-range index, such as 5 in a list of 3, is treated as no selection.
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
    // Typed over only when an entry is selected and the text differs from it; with no entry
    // selected it stays false, and itemIndex gives -1 through currentIndex anyway.
    typedOver_ = currentIndex() >= 0 && text != itemText(currentIndex());
}

} // namespace kr
