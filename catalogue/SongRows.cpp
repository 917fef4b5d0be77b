/*
 * Stores each row as a compact reference, either into the kept UTF-8 text or into a list of own
 * cells. A block must be kept before slices of it are added, since adding a row turns its slices
 * into an offset counted through all blocks. Reads go the other way, from offset to block to
 * slice, and convert to UTF-16 last. Squeezing and caption edits rewrite the references, so views
 * taken earlier no longer hold.
 */
#include "catalogue/SongRows.h"

#include "catalogue/CatalogueFormat.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

namespace Catalogue {

void SongRows::reserve(int rows)
{
    // Only a hint: where the room cannot be had, rows are added as before,
    // and fail, if at all, where they would have failed anyway.
    try {
        m_rows.reserve(size_t(std::max(rows, 0)));
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
}

void SongRows::clear()
{
    m_rows.clear();
    m_ownCells.clear();
    m_texts.clear();
    m_textStarts.clear();
}

void SongRows::keepText(QByteArray text)
{
    // Starts run on without gaps: after blocks of 100 and 50 bytes at 0 and 100, the next one
    // starts at 150.
    const quint64 start = m_texts.empty() ? 0 : m_textStarts.back() + quint64(m_texts.back().size());
    m_texts.push_back(std::move(text));
    m_textStarts.push_back(start);
}

bool SongRows::keptOffset(QByteArrayView slice, quint64 &offset) const
{
    // The text just kept is the one the rows are being filled from.
    const std::less_equal<const char *> notAfter;
    for (size_t k = m_texts.size(); k-- > 0;) {
        const char *begin = m_texts[k].constData();
        const char *end = begin + m_texts[k].size();
        // The slice may lie in another block altogether, and the built-in comparison gives no
        // dependable order for such pointers; std::less_equal does.
        if (notAfter(begin, slice.data()) && notAfter(slice.data() + slice.size(), end)) {
            offset = m_textStarts[k] + quint64(slice.data() - begin);
            return true;
        }
    }
    return false;
}

QByteArrayView SongRows::keptText(const Row &row) const
{
    // Usually one text is kept; otherwise the last that starts at or
    // before the row's offset holds it.
    const auto after = std::upper_bound(m_textStarts.begin(), m_textStarts.end(), quint64(row.at));
    // The first block starts at 0, so the search never stops at the first entry and the
    // subtraction cannot go below zero. With starts 0 and 100, offset 120 gives block 1, byte 20.
    const size_t k = size_t(after - m_textStarts.begin()) - 1;
    return QByteArrayView(m_texts[k].constData() + (row.at - m_textStarts[k]), keptLength(row));
}

quint32 SongRows::keptLength(const Row &row)
{
    switch (row.kind) {
    case KeptCaption:
        return row.captionBytes;
    case KeptSubItemAfterCaption:
        // The one extra byte is the separator between caption and sub-item.
        return row.captionBytes + 1 + row.subItemBytes;
    case KeptCaptionEndingSubItem:
        return row.subItemBytes;
    default:
        return 0;
    }
}

QByteArrayView SongRows::keptCaption(const Row &row) const
{
    const QByteArrayView text = keptText(row);
    return row.kind == KeptCaptionEndingSubItem ? text.last(row.captionBytes) : text.first(row.captionBytes);
}

QByteArrayView SongRows::keptSubItem(const Row &row) const
{
    const QByteArrayView text = keptText(row);
    return row.kind == KeptCaptionEndingSubItem ? text : text.last(row.subItemBytes);
}

int SongRows::appendRow(const Row &row)
{
    m_rows.push_back(row);
    return count() - 1;
}

SongRows::Row SongRows::ownRow(QStringList cells)
{
    // An index equal to NoCells would read as a row without any cells.
    if (m_ownCells.size() >= NoCells)
        throw std::length_error("SongRows: too many rows of their own");
    Row r;
    r.at = quint32(m_ownCells.size());
    m_ownCells.push_back(std::move(cells));
    return r;
}

int SongRows::add()
{
    return appendRow(Row{});
}

int SongRows::addText(QByteArrayView caption)
{
    quint64 offset = 0;
    // The compact row has 15 bits for a length and 32 for the offset, with NoCells kept out of the
    // offsets. A caption beyond either limit, or outside the kept text, is converted and stored
    // instead.
    if (quint64(caption.size()) > LongestSlice || !keptOffset(caption, offset) || offset >= NoCells)
        return appendRow(ownRow({fieldText(caption)}));
    Row r;
    r.at = quint32(offset);
    r.captionBytes = quint32(caption.size());
    r.kind = KeptCaption;
    return appendRow(r);
}

int SongRows::addText(QByteArrayView caption, QByteArrayView subItem)
{
    const auto address = [](const char *p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t captionEnd = address(caption.data()) + std::uintptr_t(caption.size());
    const std::uintptr_t subItemEnd = address(subItem.data()) + std::uintptr_t(subItem.size());
    Row r;
    QByteArrayView viewed;
    // The addresses are compared as integers because the slices need not share a block. Whether
    // they do is settled below, when the whole span, separator included, must lie in one block.
    if (address(subItem.data()) == captionEnd + 1) {
        r.kind = KeptSubItemAfterCaption;
        viewed = QByteArrayView(caption.data(), caption.size() + 1 + subItem.size());
    } else if (captionEnd == subItemEnd && caption.size() <= subItem.size()) {
        // For the path ".\VIDEO\Cd" with its last two bytes as caption, both slices end at the
        // same address. The row then stores lengths 2 and 10, and the offset of the path.
        r.kind = KeptCaptionEndingSubItem;
        viewed = subItem;
    }
    quint64 offset = 0;
    if (r.kind == OwnCells || quint64(caption.size()) > LongestSlice || quint64(subItem.size()) > LongestSlice
        || !keptOffset(viewed, offset) || offset >= NoCells) {
        // Slices that the compact row cannot describe hold their own text.
        return appendRow(ownRow({fieldText(caption), fieldText(subItem)}));
    }
    r.at = quint32(offset);
    r.captionBytes = quint32(caption.size());
    r.subItemBytes = quint32(subItem.size());
    return appendRow(r);
}

void SongRows::squeezeKeptText()
{
    // Bytes shared with another holder would be copied on writing, and the other copy would stay
    // in memory.
    if (m_texts.size() != 1 || !m_texts.front().isDetached())
        return;
    quint64 end = 0;
    for (const Row &r : m_rows) {
        if (r.kind == OwnCells)
            continue;
        // This pass only checks. An overlapping or out-of-order row ends it before any byte has
        // moved, since the move below could overwrite text that a later row still needs.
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
        // Source and target can overlap, hence memmove. Two 15-byte lines "Cd;.\VIDEO\Cd" with CR
        // LF have paths at 3 and 18; these move to 0 and 10, and 20 of 30 bytes remain.
        std::memmove(data + used, data + r.at, length);
        r.at = quint32(used);
        used += length;
    }
    text.truncate(qsizetype(used));
    // Truncating alone keeps the allocation; this gives the spare room back. The block still
    // starts at 0, so the new offsets hold.
    text.squeeze();
}

const SongRows::Row &SongRows::at(int row) const
{
    if (row < 0 || row >= count())
        throw EListError(row);
    return m_rows[size_t(row)];
}

int SongRows::subItemsOf(const Row &row) const
{
    switch (row.kind) {
    case OwnCells:
        // The list of own cells counts the caption too, hence one less.
        return row.at == NoCells ? 0 : int(m_ownCells[row.at].size()) - 1;
    case KeptCaption:
        return 0;
    default:
        return 1;
    }
}

QString SongRows::cellText(const Row &row, int index) const
{
    if (row.kind == OwnCells)
        return row.at == NoCells ? QString() : m_ownCells[row.at][index];
    return fieldText(index == 0 ? keptCaption(row) : keptSubItem(row));
}

QString SongRows::caption(int row) const
{
    return cellText(at(row), 0);
}

SongRows::StoredText SongRows::storedCaption(int row) const
{
    const Row &r = at(row);
    if (r.kind != OwnCells)
        return {true, keptCaption(r), {}};
    return {false, {}, r.at == NoCells ? QStringView() : QStringView(m_ownCells[r.at].front())};
}

int SongRows::subItemCount(int row) const
{
    return subItemsOf(at(row));
}

QString SongRows::subItem(int row, int index) const
{
    const Row &r = at(row);
    if (index < 0 || index >= subItemsOf(r))
        throw EListError(index);
    // Cell 0 is the caption, so sub-item 0 is cell 1.
    return cellText(r, index + 1);
}

void SongRows::setCaption(int row, QStringView caption)
{
    const Row r = at(row);
    if (r.kind == OwnCells && r.at != NoCells) {
        m_ownCells[r.at].front() = caption.toString();
        return;
    }
    // From its first change on, a row holds its own cells.
    QStringList cells{caption.toString()};
    // The sub-item is read while the row still refers to its old text.
    if (subItemsOf(r) > 0)
        cells << cellText(r, 1);
    // Only the reference changes; the bytes it viewed stay in the kept text.
    m_rows[size_t(row)] = ownRow(std::move(cells));
}

} // namespace Catalogue
