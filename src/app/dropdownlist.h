#pragma once
// A drop-down list as the handlers see it: an editable text above a list of
// entries (or a fixed list when not editable). The selected index is -1 when
// no entry is selected, which includes text typed over by the operator.
// Setting an index that names no entry leaves no entry selected.
#include <QComboBox>
#include <QList>
#include <utility>

namespace kr {

class EntryDetailDelegate;

class DropDownList : public QComboBox {
    Q_OBJECT
public:
    // An entry's detail: shown after the entry in the open list, never in
    // the text.
    static constexpr int DetailRole = Qt::UserRole + 1;

    explicit DropDownList(bool editable, QWidget *parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);

    QString text() const { return currentText(); }
    void setText(const QString &text);

    // Replaces the entries from `first` on with these (text, detail) pairs.
    // The text stays what it was, and so does the selected entry where it is
    // still there; a selected entry that went leaves its text and no entry
    // selected.
    void replaceEntriesFrom(int first, const QList<std::pair<QString, QString>> &entries);

    // Opens the list, wide enough for every entry and its detail.
    void showPopup() override;

signals:
    // The operator picked an entry or typed over the text; never emitted for
    // changes made by the program.
    void changedByOperator();
    // The list is about to open: the moment to bring its entries up to date.
    void aboutToShowPopup();

private:
    // The width an entry row needs, detail included; 0 when no entry has a
    // detail (the list then opens as the combo box opens it).
    int widestEntryWithDetail();

    bool typedOver_ = false;
    EntryDetailDelegate *detailDelegate_ = nullptr;
};

} // namespace kr
