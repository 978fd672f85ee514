#pragma once
// Paints a drop-down list's entries as the list's own delegate does, and the
// entry's detail (DropDownList::DetailRole) after it, in a column of its own,
// so that an entry named by a device path also says what the device is.
#include <QStyledItemDelegate>

namespace kr {

class EntryDetailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // base: the delegate that paints the entries themselves; it stays owned
    // by whoever owned it.
    EntryDetailDelegate(QAbstractItemDelegate *base, QObject *parent);

    // Where the details start, from the left of an entry: past the widest
    // entry of the model, with a gap.
    void fitColumnTo(const QAbstractItemModel &model, const QStyleOptionViewItem &option);
    int detailColumn() const { return column_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QAbstractItemDelegate *base_;
    int column_ = 0;
};

} // namespace kr
