#include "platform/TListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws the rows as the system's list view does. The letters of a selected
// row are never pure white, the see-through key of the windows that float
// over the video, and the row that has the focus without being selected
// shows a thin dotted frame rather than a filled bar.
class RowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem row = option;
        const bool focusFrame = (row.state & QStyle::State_HasFocus) && !(row.state & QStyle::State_Selected);
        row.state &= ~QStyle::State_HasFocus;
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            if (row.palette.color(group, QPalette::HighlightedText) == QColor(Qt::white))
                row.palette.setColor(group, QPalette::HighlightedText, OffWhite);
        }
        QStyledItemDelegate::paint(painter, row, index);
        if (focusFrame) {
            painter->save();
            painter->setPen(QPen(row.palette.color(QPalette::Text), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(row.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

private:
    static constexpr QColor OffWhite{0xfe, 0xfe, 0xfe};
};

} // namespace

TListView::TListView(QWidget *parent)
    : QTreeView(parent)
{
    setItemDelegate(new RowDelegate(this));
    setModel(&m_items);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // The delegate draws the focus of the caption, which spans the row.
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setFrameShape(QFrame::NoFrame);
    header()->setStretchLastSection(false);
    m_items.setColumnCount(0);
}

void TListView::addColumn(const QString &caption, int width)
{
    m_columnCaptions << caption;
    m_columnWidths << width;
    m_items.setColumnCount(int(m_columnCaptions.size()));
    showColumns();
}

void TListView::setViewStyle(TViewStyle style)
{
    m_viewStyle = style;
    showColumns();
}

void TListView::showColumns()
{
    for (int column = 0; column < m_columnWidths.size(); ++column) {
        const int width = m_columnWidths[column];
        header()->resizeSection(column, width);
        setColumnHidden(column, width == 0 || (column > 0 && m_viewStyle != vsReport));
    }
}

int TListView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TListView::setSelectedRow(int row)
{
    if (row < 0) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::makeVisible(int row)
{
    scrollTo(model()->index(row, 0), QAbstractItemView::EnsureVisible);
}

void TListView::keyPressEvent(QKeyEvent *event)
{
    // With nothing selected, a person pressing Down means the first row.
    // The view has made row 0 current on taking the focus, and would move
    // on to row 1.
    if (event->key() == Qt::Key_Down && !(event->modifiers() & ~Qt::KeypadModifier) && selectedRow() < 0 &&
        model()->rowCount() > 0) {
        setSelectedRow(0);
        makeVisible(0);
        return;
    }
    QTreeView::keyPressEvent(event);
    // A moving key always leaves the focused row selected, also where the
    // focus cannot move (the only row, or the edge of the list).
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (selectedRow() < 0 && currentIndex().isValid())
            setSelectedRow(currentIndex().row());
        break;
    default:
        break;
    }
}
