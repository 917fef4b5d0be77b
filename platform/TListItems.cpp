/*
 * Holds each row as a string list, cell 0 the caption and the rest the sub-items, and tells the
 * attached view of changes. Between beginUpdate and endUpdate the row changes stay silent, because
 * the outermost pair brackets them all as one model reset. Methods that take a row number check it
 * before they change anything and throw EListError when it is out of range.
 */
#include "platform/TListItems.h"

#include "platform/Application.h"
#include "platform/Errors.h"

#include <algorithm>
#include <new>
#include <stdexcept>

TListItems::TListItems(QObject *parent)
    : TListModel(parent)
{
}

void TListItems::reserve(int rows)
{
    // Only a hint: where the room cannot be had, rows are added as before,
    // and fail, if at all, where they would have failed anyway.
    try {
        m_rows.reserve(size_t(std::max(rows, 0)));
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
}

int TListItems::add()
{
    const int row = count();
    if (isUpdating()) {
        m_rows.push_back(QStringList{QString()});
    } else {
        beginInsertRows(QModelIndex(), row, row);
        m_rows.push_back(QStringList{QString()});
        endInsertRows();
    }
    return row;
}

int TListItems::insert(int row)
{
    // row may equal count(), which appends; at() would refuse that value.
    if (row < 0 || row > count())
        throw EListError(row);
    if (!isUpdating())
        beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, QStringList{QString()});
    if (!isUpdating())
        endInsertRows();
    return row;
}

void TListItems::remove(int row)
{
    // Called for its range check alone: it throws before beginRemoveRows, which would otherwise be
    // left without its end call.
    at(row);
    if (!isUpdating())
        beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    if (!isUpdating())
        endRemoveRows();
}

void TListItems::clear()
{
    if (!isUpdating())
        beginResetModel();
    m_rows.clear();
    if (!isUpdating())
        endResetModel();
}

QStringList &TListItems::at(int row)
{
    if (row < 0 || row >= count())
        throw EListError(row);
    return m_rows[size_t(row)];
}

const QStringList &TListItems::at(int row) const
{
    if (row < 0 || row >= count())
        throw EListError(row);
    return m_rows[size_t(row)];
}

QString TListItems::caption(int row) const
{
    return at(row).front();
}

void TListItems::setCaption(int row, QStringView caption)
{
    at(row).front() = caption.toString();
    if (!isUpdating())
        emit dataChanged(index(row, 0), index(row, 0));
}

void TListItems::addSubItem(int row, QStringView text)
{
    QStringList &cells = at(row);
    cells << text.toString();
    const int column = int(cells.size()) - 1;
    // Cells beyond the view's columns are stored but not announced, as the model has no index for
    // them.
    if (!isUpdating() && column < m_columns)
        emit dataChanged(index(row, column), index(row, column));
}

int TListItems::subItemCount(int row) const
{
    return int(at(row).size()) - 1;
}

QString TListItems::subItem(int row, int index) const
{
    const QStringList &cells = at(row);
    // Cell 0 is the caption, so sub-item i is cell i + 1: with 3 cells, 0 and 1 are valid and 2
    // throws.
    if (index < 0 || index + 1 >= cells.size())
        throw EListError(index);
    return cells[index + 1];
}

void TListItems::beginUpdate()
{
    // Updates nest: only the first begin and the last end touch the model.
    if (m_updateCount++ == 0)
        beginResetModel();
}

void TListItems::endUpdate()
{
    // An end without a begin is ignored, so the count never drops below 0.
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
    // Rows may have fewer cells than the view has columns; value() then gives an empty string
    // instead of failing.
    return m_rows[size_t(index.row())].value(index.column());
}

bool TListItems::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole)
        return false;
    // Qt calls this when an edit in place ends.
    return runHandler([&] { setCaption(index.row(), value.toString()); });
}

