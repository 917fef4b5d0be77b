#pragma once

#include "platform/TListModel.h"

#include <QStringList>
#include <QStringView>

#include <vector>

// The rows of a report-style list view: a caption and its sub-items, the
// caption editable in place. Meant for short lists such as the queue; the
// catalogue's many rows are a model of their own (catalogue/SongList.h).
class TListItems final : public TListModel
{
    Q_OBJECT

public:
    explicit TListItems(QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    // Makes room for this many rows in all, so that filling them moves none.
    void reserve(int rows);
    // Appends a row with an empty caption and returns its index.
    int add();
    // Puts a row with an empty caption at row (0 to count), the rows from
    // there on one further down; returns its index.
    int insert(int row);
    // Takes the row out; raises "List index out of bounds (row)" for a row
    // that is not there.
    void remove(int row);
    void clear();

    QString caption(int row) const;
    void setCaption(int row, QStringView caption);
    void addSubItem(int row, QStringView text);
    int subItemCount(int row) const;
    // Raises "List index out of bounds (index)" past the last sub-item.
    QString subItem(int row, int index) const;

    // Between these, rows change without telling the view row by row.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateCount > 0; }

    void setColumnCount(int columns);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    // Raises "List index out of bounds (row)" for a row that is not there.
    QStringList &at(int row);
    const QStringList &at(int row) const;

    // Each row: its caption, then its sub-items.
    std::vector<QStringList> m_rows;
    int m_columns = 1;
    int m_updateCount = 0;
};
