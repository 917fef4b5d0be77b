#include "platform/TListView.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/FileServices.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// A cell: its length in two code units (low, then high), then its code units.
constexpr size_t CellHeader = 2;
// Blocks grow from small, for short lists such as the queue, to large.
constexpr size_t FirstBlock = 1024;
// 2 MiB: where the system offers huge pages, a full block then costs one
// page fault instead of 512, which is most of the time a large catalogue
// takes to load in a fresh process.
constexpr size_t LargestBlock = 1024 * 1024;
constexpr size_t HugePage = LargestBlock * sizeof(char16_t);

char16_t *newBlock(size_t units)
{
    const size_t bytes = units * sizeof(char16_t);
#ifdef _WIN32
    void *data = std::malloc(bytes);
#else
    // Aligned, so that a full block can be one huge page.
    void *data = bytes == HugePage ? std::aligned_alloc(HugePage, HugePage) : std::malloc(bytes);
#endif
    if (!data)
        throw std::bad_alloc();
    FileServices::adviseHugePages(data, bytes);
    return static_cast<char16_t *>(data);
}

size_t cellLength(const char16_t *cell)
{
    return size_t(cell[0]) | size_t(cell[1]) << 16;
}

const char16_t *nextCell(const char16_t *cell)
{
    return cell + CellHeader + cellLength(cell);
}

char16_t *putCell(char16_t *out, QStringView text)
{
    const size_t length = size_t(text.size());
    Q_ASSERT(length <= 0xFFFFFFFFu);
    out[0] = char16_t(length & 0xFFFF);
    out[1] = char16_t(length >> 16);
    std::copy_n(text.utf16(), length, out + CellHeader);
    return out + CellHeader + length;
}

} // namespace

TListItems::TListItems(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TListItems::FreeBlock::operator()(char16_t *data) const
{
    std::free(data);
}

void *TListItems::allocateRows(size_t bytes)
{
    void *data = std::malloc(bytes);
    if (!data)
        throw std::bad_alloc();
    FileServices::adviseHugePages(data, bytes);
    return data;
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

int TListItems::appendRow(const Row &newRow)
{
    const int row = count();
    if (isUpdating()) {
        m_rows.push_back(newRow);
    } else {
        beginInsertRows(QModelIndex(), row, row);
        m_rows.push_back(newRow);
        endInsertRows();
    }
    return row;
}

int TListItems::add()
{
    return appendRow(Row{});
}

void TListItems::keepText(QByteArray text)
{
    const quint64 start = m_texts.empty() ? 0 : m_textStarts.back() + quint64(m_texts.back().size());
    m_texts.push_back(std::move(text));
    m_textStarts.push_back(start);
}

bool TListItems::keptOffset(QByteArrayView slice, quint64 &offset) const
{
    // The text just kept is the one the rows are being filled from.
    const std::less_equal<const char *> notAfter;
    for (size_t k = m_texts.size(); k-- > 0;) {
        const char *begin = m_texts[k].constData();
        const char *end = begin + m_texts[k].size();
        if (notAfter(begin, slice.data()) && notAfter(slice.data() + slice.size(), end)) {
            offset = m_textStarts[k] + quint64(slice.data() - begin);
            return true;
        }
    }
    return false;
}

QByteArrayView TListItems::keptText(const Row &row) const
{
    // Usually one text is kept; otherwise the last that starts at or
    // before the row's offset holds it.
    const auto after = std::upper_bound(m_textStarts.begin(), m_textStarts.end(), quint64(row.at));
    const size_t k = size_t(after - m_textStarts.begin()) - 1;
    return QByteArrayView(m_texts[k].constData() + (row.at - m_textStarts[k]), keptLength(row));
}

quint32 TListItems::keptLength(const Row &row)
{
    switch (row.kind) {
    case KeptCaption:
        return row.captionBytes;
    case KeptSubItemAfterCaption:
        return row.captionBytes + 1 + row.subItemBytes;
    case KeptCaptionEndingSubItem:
        return row.subItemBytes;
    default:
        return 0;
    }
}

QByteArrayView TListItems::keptCaption(const Row &row) const
{
    const QByteArrayView text = keptText(row);
    return row.kind == KeptCaptionEndingSubItem ? text.last(row.captionBytes) : text.first(row.captionBytes);
}

QByteArrayView TListItems::keptSubItem(const Row &row) const
{
    const QByteArrayView text = keptText(row);
    return row.kind == KeptCaptionEndingSubItem ? text : text.last(row.subItemBytes);
}

int TListItems::addText(QByteArrayView caption)
{
    quint64 offset = 0;
    if (quint64(caption.size()) > LongestSlice || !keptOffset(caption, offset) || offset >= NoCells) {
        const int row = add();
        setCaption(row, textFromUtf8(caption));
        return row;
    }
    Row r;
    r.at = quint32(offset);
    r.captionBytes = quint32(caption.size());
    r.kind = KeptCaption;
    return appendRow(r);
}

int TListItems::addText(QByteArrayView caption, QByteArrayView subItem)
{
    const auto address = [](const char *p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t captionEnd = address(caption.data()) + std::uintptr_t(caption.size());
    const std::uintptr_t subItemEnd = address(subItem.data()) + std::uintptr_t(subItem.size());
    Row r;
    QByteArrayView viewed;
    if (address(subItem.data()) == captionEnd + 1) {
        r.kind = KeptSubItemAfterCaption;
        viewed = QByteArrayView(caption.data(), caption.size() + 1 + subItem.size());
    } else if (captionEnd == subItemEnd && caption.size() <= subItem.size()) {
        r.kind = KeptCaptionEndingSubItem;
        viewed = subItem;
    }
    quint64 offset = 0;
    if (r.kind == OwnCells || quint64(caption.size()) > LongestSlice || quint64(subItem.size()) > LongestSlice
        || !keptOffset(viewed, offset) || offset >= NoCells) {
        // Slices that the compact row cannot describe hold their own text.
        const int row = add();
        setCaption(row, textFromUtf8(caption));
        addSubItem(row, textFromUtf8(subItem));
        return row;
    }
    r.at = quint32(offset);
    r.captionBytes = quint32(caption.size());
    r.subItemBytes = quint32(subItem.size());
    return appendRow(r);
}

void TListItems::squeezeKeptText()
{
    if (m_texts.size() != 1 || !m_texts.front().isDetached())
        return;
    quint64 end = 0;
    for (const Row &r : m_rows) {
        if (r.kind == OwnCells)
            continue;
        if (r.at < end)
            return;
        end = quint64(r.at) + keptLength(r);
    }
    // Each row's text moves towards the start, behind the row before it.
    QByteArray &text = m_texts.front();
    char *data = text.data();
    quint64 used = 0; // never past a row's old place
    for (Row &r : m_rows) {
        if (r.kind == OwnCells)
            continue;
        const quint32 length = keptLength(r);
        std::memmove(data + used, data + r.at, length);
        r.at = quint32(used);
        used += length;
    }
    text.truncate(qsizetype(used));
    text.squeeze();
}

QString TListItems::textFromUtf8(QByteArrayView utf8)
{
    // QString::fromUtf8 would take a leading U+FEFF for a byte-order mark
    // and drop it; here every one of them belongs to the text.
    QString marks;
    while (utf8.startsWith("\xEF\xBB\xBF")) {
        marks += QChar(0xFEFF);
        utf8 = utf8.sliced(3);
    }
    return marks + QString::fromUtf8(utf8);
}

void TListItems::clear()
{
    if (!isUpdating())
        beginResetModel();
    m_rows.clear();
    m_cells.clear();
    m_blocks.clear();
    m_texts.clear();
    m_textStarts.clear();
    if (!isUpdating())
        endResetModel();
}

const TListItems::Row &TListItems::at(int row) const
{
    if (row < 0 || row >= count())
        throw EListError(row);
    return m_rows[size_t(row)];
}

int TListItems::subItemsOf(const Row &row) const
{
    switch (row.kind) {
    case OwnCells:
        return row.at == NoCells ? 0 : int(m_cells[row.at].subItems);
    case KeptCaption:
        return 0;
    default:
        return 1;
    }
}

QString TListItems::cellText(const Row &row, int index) const
{
    if (row.kind == OwnCells)
        return row.at == NoCells ? QString() : cell(m_cells[row.at], index).toString();
    return textFromUtf8(index == 0 ? keptCaption(row) : keptSubItem(row));
}

QStringView TListItems::cell(const Cells &cells, int index) const
{
    const char16_t *cell = cells.text;
    if (!cell)
        return QStringView();
    for (int i = 0; i < index; ++i)
        cell = nextCell(cell);
    return QStringView(cell + CellHeader, qsizetype(cellLength(cell)));
}

size_t TListItems::runLength(const Cells &cells) const
{
    const char16_t *cell = cells.text;
    if (!cell)
        return 0;
    for (quint32 i = 0; i <= cells.subItems; ++i)
        cell = nextCell(cell);
    return size_t(cell - cells.text);
}

char16_t *TListItems::allocate(size_t units)
{
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < units) {
        Block block;
        const size_t next = m_blocks.empty() ? FirstBlock : std::min(m_blocks.back().size * 2, LargestBlock);
        block.size = std::max(next, units);
        block.data.reset(newBlock(block.size));
        m_blocks.push_back(std::move(block));
    }
    Block &block = m_blocks.back();
    char16_t *out = block.data.get() + block.used;
    block.used += units;
    return out;
}

void TListItems::writeCell(int row, int index, QStringView text)
{
    Row &r = m_rows[size_t(row)];
    if (r.kind != OwnCells) {
        // From its first change on, a row holds its own cells.
        const QString caption = cellText(r, 0);
        const bool hadSubItem = subItemsOf(r) > 0;
        const QString subItem = hadSubItem ? cellText(r, 1) : QString();
        r = Row{};
        writeCell(row, 0, caption);
        if (hadSubItem)
            writeCell(row, 1, subItem);
    }
    if (r.at == NoCells) {
        if (m_cells.size() >= NoCells)
            throw std::length_error("TListItems: too many rows");
        r.at = quint32(m_cells.size());
        m_cells.push_back(Cells{});
    }
    Cells &c = m_cells[r.at];
    const int cells = c.text ? 1 + int(c.subItems) : 0;
    const size_t added = CellHeader + size_t(text.size());

    // Rows are filled one after another, so a new last cell usually fits
    // right behind its row, at the end of the last block.
    if (c.text && index == cells && !m_blocks.empty()) {
        Block &block = m_blocks.back();
        char16_t *tail = block.data.get() + block.used;
        if (c.text + runLength(c) == tail && block.size - block.used >= added) {
            putCell(tail, text);
            block.used += added;
            ++c.subItems;
            return;
        }
    }

    // Otherwise the row's cells move to the end with the change; their old
    // place stays unused. Blocks never move, so text may come from any row.
    const int newCells = std::max(cells, index + 1);
    size_t units = 0;
    for (int i = 0; i < newCells; ++i)
        units += CellHeader + size_t(i == index ? text.size() : cell(c, i).size());
    char16_t *out = allocate(units);
    const char16_t *start = out;
    for (int i = 0; i < newCells; ++i)
        out = putCell(out, i == index ? text : (i < cells ? cell(c, i) : QStringView()));
    c.text = start;
    c.subItems = quint32(newCells - 1);
}

QString TListItems::caption(int row) const
{
    return cellText(at(row), 0);
}

TListItems::StoredText TListItems::storedCaption(int row) const
{
    const Row &r = at(row);
    if (r.kind != OwnCells)
        return {true, keptCaption(r), {}};
    return {false, {}, r.at == NoCells ? QStringView() : cell(m_cells[r.at], 0)};
}

void TListItems::setCaption(int row, QStringView caption)
{
    at(row);
    writeCell(row, 0, caption);
    if (!isUpdating())
        emit dataChanged(index(row, 0), index(row, 0));
}

void TListItems::addSubItem(int row, QStringView text)
{
    const int items = subItemsOf(at(row)) + 1;
    writeCell(row, items, text);
    if (!isUpdating() && items < m_columns)
        emit dataChanged(index(row, items), index(row, items));
}

int TListItems::subItemCount(int row) const
{
    return subItemsOf(at(row));
}

QString TListItems::subItem(int row, int index) const
{
    const Row &r = at(row);
    if (index < 0 || index >= subItemsOf(r))
        throw EListError(index);
    return cellText(r, index + 1);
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
    return index.column() <= subItemsOf(row) ? cellText(row, index.column()) : QString();
}

bool TListItems::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole)
        return false;
    // Qt calls this when an edit in place ends.
    return runHandler([&] {
        writeCell(index.row(), 0, value.toString());
        emit dataChanged(index, index);
    });
}

Qt::ItemFlags TListItems::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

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
