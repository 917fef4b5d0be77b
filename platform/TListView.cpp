#include "TListView.h"

#include "Errors.h"

#include <QHeaderView>
#include <QKeyEvent>

TListItems::TListItems(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int TListItems::add()
{
    const int row = count();
    if (isUpdating()) {
        m_rows.emplace_back();
    } else {
        beginInsertRows(QModelIndex(), row, row);
        m_rows.emplace_back();
        endInsertRows();
    }
    return row;
}

void TListItems::clear()
{
    if (isUpdating()) {
        m_rows.clear();
        return;
    }
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

const TListItems::Row &TListItems::at(int row) const
{
    if (row < 0 || row >= count())
        throw EListError(row);
    return m_rows[size_t(row)];
}

const QString &TListItems::caption(int row) const
{
    return at(row).caption;
}

void TListItems::setCaption(int row, const QString &caption)
{
    const_cast<Row &>(at(row)).caption = caption;
    if (!isUpdating())
        emit dataChanged(index(row, 0), index(row, 0));
}

void TListItems::addSubItem(int row, const QString &text)
{
    auto &items = const_cast<Row &>(at(row)).subItems;
    items.push_back(text);
    if (!isUpdating() && int(items.size()) < m_columns) {
        const int column = int(items.size());
        emit dataChanged(index(row, column), index(row, column));
    }
}

int TListItems::subItemCount(int row) const
{
    return int(at(row).subItems.size());
}

const QString &TListItems::subItem(int row, int index) const
{
    const auto &items = at(row).subItems;
    if (index < 0 || index >= int(items.size()))
        throw EListError(index);
    return items[size_t(index)];
}

void TListItems::beginUpdate()
{
    if (m_updateCount++ == 0)
        beginResetModel();
}

void TListItems::endUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0)
        endResetModel();
}

void TListItems::setColumnCount(int columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

int TListItems::rowCount(const QModelIndex &parent) const
{
    // While an update runs the view still believes the old (reset) count.
    return parent.isValid() || isUpdating() ? 0 : count();
}

int TListItems::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TListItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Row &row = m_rows[size_t(index.row())];
    if (index.column() == 0)
        return row.caption;
    const size_t sub = size_t(index.column() - 1);
    return sub < row.subItems.size() ? row.subItems[sub] : QString();
}

bool TListItems::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole)
        return false;
    m_rows[size_t(index.row())].caption = value.toString();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TListItems::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

TListView::TListView(QWidget *parent)
    : QTreeView(parent)
{
    setModel(&m_items);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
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
    m_items.setColumnCount(int(m_columnCaptions.size()));
    const int column = int(m_columnCaptions.size()) - 1;
    header()->resizeSection(column, width);
    setColumnHidden(column, width == 0);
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
    const QModelIndex index = m_items.index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::makeVisible(int row)
{
    scrollTo(m_items.index(row, 0), QAbstractItemView::EnsureVisible);
}

void TListView::keyPressEvent(QKeyEvent *event)
{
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
