#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QTreeView>

#include <cstdlib>
#include <memory>
#include <vector>

// The rows of a report-style list view: a caption and its sub-items.
class TListItems final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TListItems(QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    // Makes room for this many rows in all, so that filling them moves none.
    void reserve(int rows);
    // Appends an empty row and returns its index.
    int add();
    void clear();

    // Rows that view a block of UTF-8 text instead of holding their own: the
    // list keeps the block (shared, not copied), and a cell turns into
    // UTF-16 only when it is read or drawn, so that a large list costs
    // little more than its text. The slices given to addText() must be
    // valid UTF-8 inside a block that keepText() was given.
    void keepText(QByteArray text);
    // Appends a row with that caption, and with that first sub-item.
    int addText(QByteArrayView caption);
    int addText(QByteArrayView caption, QByteArrayView subItem);
    // Gives back the kept text that no row views (separators, line ends,
    // text before a sub-item that ends with its caption): what the rows
    // view moves together. Only for a single kept text that the list alone
    // holds and that its rows view in order; otherwise nothing changes.
    void squeezeKeptText();
    // UTF-8 as the text of a cell: every leading U+FEFF is part of it.
    static QString textFromUtf8(QByteArrayView utf8);

    QString caption(int row) const;
    // The caption as the row stores it, without a copy: UTF-8 for a row
    // that views a kept text, UTF-16 otherwise. Valid until the rows change.
    struct StoredText {
        bool isUtf8 = false;
        QByteArrayView utf8;
        QStringView utf16;
    };
    StoredText storedCaption(int row) const;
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
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // A library of 1,000,000 songs must cost little more than its catalogue
    // file, so a row takes 8 bytes and owns no allocation. Either it views
    // its caption and first sub-item in the kept UTF-8 texts, or its cells
    // (the caption, then the sub-items) stand one after another in large
    // shared blocks of UTF-16, each cell as its length in two code units
    // followed by its code units.
    static constexpr quint32 NoCells = 0xFFFFFFFFu;
    static constexpr quint32 LongestSlice = 0x7FFF;
    // How a row holds its text. A row that views kept text finds its
    // sub-item either one byte (the separator) after its caption or around
    // it, the caption being the sub-item's end, as a song's name ends its
    // path. Rows whose slices fit neither hold their own UTF-16 cells.
    enum Kind : quint32 { OwnCells, KeptCaption, KeptSubItemAfterCaption, KeptCaptionEndingSubItem };
    struct Row {
        // A row that views kept text: where its text starts (the caption,
        // or the sub-item that ends with it), counted through the kept texts
        // one after another. Otherwise which entry of m_cells holds its
        // cells; NoCells: an empty caption and no sub-items.
        quint32 at = NoCells;
        quint32 captionBytes : 15 = 0;
        quint32 subItemBytes : 15 = 0;
        quint32 kind : 2 = OwnCells;
    };
    static_assert(sizeof(Row) == 8);
    // A row's UTF-16 cells: where they start in a block, and how many
    // sub-items follow the caption.
    struct Cells {
        const char16_t *text = nullptr;
        quint32 subItems = 0;
    };
    struct FreeBlock {
        void operator()(char16_t *data) const;
    };
    struct Block {
        std::unique_ptr<char16_t[], FreeBlock> data;
        size_t size = 0;
        size_t used = 0;
    };
    // Gives the allocation of the rows of a large list huge pages, which
    // spares most of its page faults when it is filled.
    template<typename T>
    struct RowAllocator {
        using value_type = T;
        RowAllocator() = default;
        template<typename U>
        RowAllocator(const RowAllocator<U> &) noexcept
        {
        }
        T *allocate(size_t n) { return static_cast<T *>(allocateRows(n * sizeof(T))); }
        void deallocate(T *p, size_t) noexcept { std::free(p); }
        bool operator==(const RowAllocator &) const = default;
    };
    static void *allocateRows(size_t bytes);

    const Row &at(int row) const;
    int appendRow(const Row &row);
    // A row that views kept text: its text from its start, as far as the
    // row views it.
    QByteArrayView keptText(const Row &row) const;
    static quint32 keptLength(const Row &row);
    QByteArrayView keptCaption(const Row &row) const;
    QByteArrayView keptSubItem(const Row &row) const;
    // The offset of a slice that lies whole in one kept text, counted
    // through the kept texts one after another; false for one that does not.
    bool keptOffset(QByteArrayView slice, quint64 &offset) const;
    int subItemsOf(const Row &row) const;
    QString cellText(const Row &row, int index) const;
    // For UTF-16 rows.
    QStringView cell(const Cells &cells, int index) const;
    size_t runLength(const Cells &cells) const;
    // Gives the row its cells again with one cell replaced (index within
    // the row) or added (index == 1 + subItems).
    void writeCell(int row, int index, QStringView text);
    char16_t *allocate(size_t units);

    std::vector<Row, RowAllocator<Row>> m_rows;
    std::vector<Cells> m_cells;
    std::vector<Block> m_blocks;
    std::vector<QByteArray> m_texts;
    // Where each kept text starts, counted through them one after another.
    std::vector<quint64> m_textStarts;
    int m_columns = 1;
    int m_updateCount = 0;
};

// A list view, in report style unless told otherwise: no header, whole-row
// selection, one selected row at most, captions editable in place. It holds
// many rows lightly.
class TListView : public QTreeView
{
    Q_OBJECT

public:
    enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

    explicit TListView(QWidget *parent = nullptr);

    TListItems &items() { return m_items; }
    const TListItems &items() const { return m_items; }

    TViewStyle viewStyle() const { return m_viewStyle; }
    // Only the report style shows the sub-items' columns.
    void setViewStyle(TViewStyle style);

    // Adds a column of the given width; a width of 0 never shows.
    void addColumn(const QString &caption, int width);

    // The selected row, or -1.
    int selectedRow() const;
    // Selects the row alone (or nothing, with -1).
    void setSelectedRow(int row);
    // Scrolls until the row is at least partly visible.
    void makeVisible(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showColumns();

    TListItems m_items;
    QStringList m_columnCaptions;
    QList<int> m_columnWidths;
    TViewStyle m_viewStyle = vsReport;
};
