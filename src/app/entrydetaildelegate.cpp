/*
 * Draws each drop-down entry through the wrapped delegate, then its detail text in a second column
 * whose left edge fitColumnTo sets from the widest entry; sizeHint widens rows to fit that column.
 * fitColumnTo must run before painting or measuring, or the column stays at 0 and details are
 * drawn over the entries.
 */
#include "entrydetaildelegate.h"

#include "dropdownlist.h"

#include <QPainter>

namespace kr {

namespace {
constexpr int Gap = 16;
}

EntryDetailDelegate::EntryDetailDelegate(QAbstractItemDelegate *base, QObject *parent)
    : QStyledItemDelegate(parent), base_(base)
{
}

void EntryDetailDelegate::fitColumnTo(const QAbstractItemModel &model, const QStyleOptionViewItem &option)
{
    int widest = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        widest = std::max(widest, base_->sizeHint(option, model.index(row, 0)).width());
    // An entry 120 pixels wide at its widest puts the details at 136.
    column_ = widest + Gap;
}

void EntryDetailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    base_->paint(painter, option, index);
    const QString detail = index.data(DropDownList::DetailRole).toString();
    if (detail.isEmpty())
        return;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    // Selected rows use the highlighted text colour so that the detail stays readable on the
    // highlight.
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    painter->setFont(option.font);
    // Half a gap (8 pixels) is kept clear on the right, the same margin sizeHint adds.
    const QRect room = option.rect.adjusted(column_, 0, -Gap / 2, 0);
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, detail);
    painter->restore();
}

QSize EntryDetailDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = base_->sizeHint(option, index);
    const QString detail = index.data(DropDownList::DetailRole).toString();
    if (!detail.isEmpty())
        size.setWidth(std::max(size.width(), column_ + option.fontMetrics.horizontalAdvance(detail) + Gap / 2));
    return size;
}

} // namespace kr
