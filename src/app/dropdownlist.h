#pragma once
// A drop-down list as the handlers see it: an editable text above a list of
// entries (or a fixed list when not editable). The selected index is -1 when
// no entry is selected, which includes text typed over by the operator.
// Setting an index that names no entry leaves no entry selected.
#include <QComboBox>

namespace kr {

class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(bool editable, QWidget *parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);

    QString text() const { return currentText(); }
    void setText(const QString &text);

signals:
    // The operator picked an entry or typed over the text; never emitted for
    // changes made by the program.
    void changedByOperator();

private:
    bool typedOver_ = false;
};

} // namespace kr
