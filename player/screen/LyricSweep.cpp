#include "player/screen/LyricSweep.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The words' whole design, in one place.
namespace Design {
// Letters in pictures' heights: the words read from the back of a room,
// the title larger, the artist smaller.
constexpr int LyricPerHeight = 13;
constexpr int TitlePerHeight = 11;
constexpr int ArtistPerHeight = 18;
constexpr int MinLetterPixels = 10;
// The black edge's width, as a share of the letters' size: readable over
// any picture, white or black.
constexpr int LetterPerEdge = 7;
// The distance from the picture's bottom and sides, in its heights.
constexpr int BottomPerHeight = 20;
constexpr int SidePerHeight = 24;
// Between the two lines, as a share of a line's height.
constexpr double LineGap = 0.05;
// The title's baseline, down the picture.
constexpr double TitleDown = 0.36;
// A line comes up this long before its first letter is sung, unless it
// is already up as the line after the one being sung.
constexpr double LeadSeconds = 3.0;
// How long a line's last cluster takes, when the next line leaves time.
constexpr double LastClusterSeconds = 0.4;
// The title shows at least this long, even when the words begin at once.
constexpr double TitleAtLeastSeconds = 4.0;
const QColor Plain(0xFF, 0xFF, 0xFF);
const QColor Sung(0x30, 0xA8, 0xFF);
const QColor Edge(0x00, 0x00, 0x00);
const QColor Artist(0xFF, 0xE0, 0x80);
// Thai faces first (fonts-thai-tlwg's, then Windows' own): each has Latin
// letters too, so a line keeps one face.
const QStringList Faces = {QStringLiteral("Loma"), QStringLiteral("Garuda"), QStringLiteral("Leelawadee UI"),
                           QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")};
} // namespace Design

QFont face(int pixels)
{
    QFont font;
    font.setFamilies(Design::Faces);
    font.setPixelSize(std::max(pixels, Design::MinLetterPixels));
    font.setBold(true);
    return font;
}

// The shaped glyphs of one laid-out line as outlines, from the left end of
// its baseline.
QPainterPath lettersOf(const QTextLine &line)
{
    QPainterPath path;
    // Where marks overlap their letter, the overlap stays filled.
    path.setFillRule(Qt::WindingFill);
    const QPointF origin(line.x(), line.y() + line.ascent());
    for (const QGlyphRun &run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i] - origin));
    }
    return path;
}

// One line of text that is never wrapped, cut short to fit room.
QPainterPath captionLetters(const QString &text, const QFont &font, qreal room, qreal &width)
{
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, room);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(room);
    layout.endLayout();
    if (!line.isValid())
        return {};
    width = line.naturalTextWidth();
    return lettersOf(line);
}

// The seconds of each UTF-16 unit, however short the list.
double unitTime(const LyricLine &line, qsizetype unit)
{
    if (line.times.isEmpty())
        return 0;
    return line.times[std::min(unit, line.times.size() - 1)];
}

} // namespace

void LyricSweep::setTimeline(LyricTimeline timeline)
{
    m_timeline = std::move(timeline);
    m_laidOutFor = QSize();
    m_rows.clear();
    m_pictures.clear();
}

void LyricSweep::clear()
{
    setTimeline(LyricTimeline());
}

// The letters with their edge, in one colour, once: each frame then only
// places pictures.
LyricSweep::Drawn LyricSweep::draw(const QPainterPath &letters, const QColor &fill, int pixels)
{
    if (letters.isEmpty())
        return {};
    const qreal edge = std::max(pixels / Design::LetterPerEdge, 2);
    const QRect whole = letters.boundingRect().adjusted(-edge, -edge, edge, edge).toAlignedRect();
    QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-whole.topLeft());
    // The edge first, then the letters whole over its inner half.
    painter.strokePath(letters, QPen(Design::Edge, edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(letters, fill);
    return {image, whole.topLeft()};
}

void LyricSweep::layOut(const QSize &size) const
{
    m_laidOutFor = size;
    m_rows.clear();
    m_pictures.clear();
    const int height = size.height();
    m_fontPixels = std::max(height / Design::LyricPerHeight, Design::MinLetterPixels);
    const QFont font = face(m_fontPixels);
    const QFontMetricsF metrics(font);
    const qreal room = std::max<qreal>(size.width() - 2 * (height / Design::SidePerHeight), m_fontPixels);
    m_baselines[1] = height - height / Design::BottomPerHeight - qRound(metrics.descent());
    m_baselines[0] = m_baselines[1] - qRound(metrics.lineSpacing() * (1 + Design::LineGap));

    QTextOption option;
    // A word that does not fit the width goes on whole; one wider than the
    // picture breaks between clusters.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const LyricLine &line : m_timeline.lines) {
        if (line.text.isEmpty())
            continue;
        QList<qsizetype> boundaries;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.text);
        for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
            boundaries << at;

        QTextLayout layout(line.text, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine())
            part.setLineWidth(room);
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine part = layout.lineAt(i);
            const qsizetype from = part.textStart();
            const qsizetype to = from + part.textLength();
            Row row;
            for (qsizetype b = 0; b < boundaries.size() && boundaries[b] < to; ++b) {
                if (boundaries[b] < from)
                    continue;
                row.clusterTimes << unitTime(line, boundaries[b]);
                row.clusterX << part.cursorToX(int(boundaries[b])) - part.x();
            }
            if (row.clusterTimes.isEmpty())
                continue;
            row.clusterX << std::max(part.cursorToX(int(to)) - part.x(), row.clusterX.last());
            row.start = row.clusterTimes.first();
            row.width = part.naturalTextWidth();
            row.letters = lettersOf(part);
            m_rows << row;
        }
    }

    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        Row &row = m_rows[r];
        const double last = row.clusterTimes.last();
        const double next = r + 1 < m_rows.size() ? m_rows[r + 1].start : std::numeric_limits<double>::infinity();
        row.end = std::max(last, std::min(next, last + Design::LastClusterSeconds));
        // The lines take turns in the two places, so the one after the line
        // being sung is always up. After a pause long enough for the
        // picture to empty, the first line back starts in the upper place.
        if (r == 0 || m_rows[r - 1].end < row.start - Design::LeadSeconds)
            row.slot = 0;
        else
            row.slot = 1 - m_rows[r - 1].slot;
    }

    const qreal titleRoom = size.width() - 2 * (height / Design::SidePerHeight);
    const int titlePixels = std::max(height / Design::TitlePerHeight, Design::MinLetterPixels);
    const int artistPixels = std::max(height / Design::ArtistPerHeight, Design::MinLetterPixels);
    const QFont titleFont = face(titlePixels);
    const QFont artistFont = face(artistPixels);
    qreal width = 0;
    const QPainterPath title = captionLetters(m_timeline.title, titleFont, titleRoom, width);
    m_title = draw(title.translated(-width / 2, 0), Design::Plain, titlePixels);
    width = 0;
    const QPainterPath artist = captionLetters(m_timeline.artist, artistFont, titleRoom, width);
    m_artist = draw(artist.translated(-width / 2, 0), Design::Artist, artistPixels);
    m_titleBaseline = int(height * Design::TitleDown);
    m_artistBaseline = m_titleBaseline + qRound(QFontMetricsF(artistFont).lineSpacing() * 1.4);
}

const LyricSweep::RowPictures &LyricSweep::pictures(int row) const
{
    auto found = m_pictures.find(row);
    if (found == m_pictures.end()) {
        const Row &laid = m_rows[row];
        found = m_pictures.insert(row, {draw(laid.letters, Design::Plain, m_fontPixels),
                                        draw(laid.letters, Design::Sung, m_fontPixels)});
    }
    return *found;
}

bool LyricSweep::titleShows(double songSeconds) const
{
    if (m_title.image.isNull() && m_artist.image.isNull())
        return false;
    // A song without words keeps its title up.
    if (m_rows.isEmpty())
        return true;
    return songSeconds < std::max(m_rows.first().start - Design::LeadSeconds, Design::TitleAtLeastSeconds);
}

void LyricSweep::paintRow(QPainter &painter, int row, int baseline, double songSeconds) const
{
    const Row &laid = m_rows[row];
    const RowPictures &drawn = pictures(row);
    if (drawn.plain.image.isNull())
        return;
    const QPoint start(qRound((m_laidOutFor.width() - laid.width) / 2), baseline);
    painter.drawImage(start + drawn.plain.offset, drawn.plain.image);

    // The cluster being sung, and how far across it the colour has come.
    const qsizetype sung = std::upper_bound(laid.clusterTimes.begin(), laid.clusterTimes.end(), songSeconds) -
                           laid.clusterTimes.begin();
    if (sung == 0)
        return;
    const qsizetype at = sung - 1;
    const double from = laid.clusterTimes[at];
    const double until = at + 1 < laid.clusterTimes.size() ? laid.clusterTimes[at + 1] : laid.end;
    const double share = until > from ? std::clamp((songSeconds - from) / (until - from), 0.0, 1.0) : 1.0;
    // Clusters that share a time (a .kar syllable's letters) are swept
    // together, across all of them, until the next time.
    const qsizetype run = std::lower_bound(laid.clusterTimes.begin(), laid.clusterTimes.end(), from) -
                          laid.clusterTimes.begin();
    const qreal edge = laid.clusterX[run] + share * (laid.clusterX[at + 1] - laid.clusterX[run]);
    // Whole columns of the sung picture, its full height: a mark above or
    // below its letter takes the colour exactly as far as the letter does.
    const int columns = std::min(qRound(edge) - drawn.sung.offset.x(), int(drawn.sung.image.width()));
    if (columns <= 0)
        return;
    painter.drawImage(start + drawn.sung.offset, drawn.sung.image,
                      QRect(0, 0, columns, drawn.sung.image.height()));
}

void LyricSweep::paint(QPainter &painter, const QSize &size, double songSeconds) const
{
    if (m_timeline.isEmpty() || size.isEmpty())
        return;
    if (size != m_laidOutFor)
        layOut(size);

    if (titleShows(songSeconds)) {
        const int middle = size.width() / 2;
        if (!m_title.image.isNull())
            painter.drawImage(QPoint(middle, m_titleBaseline) + m_title.offset, m_title.image);
        if (!m_artist.image.isNull())
            painter.drawImage(QPoint(middle, m_artistBaseline) + m_artist.offset, m_artist.image);
    }

    // The line being sung, or the next one to be: the first whose colour
    // has not yet crossed it.
    const auto current = std::find_if(m_rows.cbegin(), m_rows.cend(),
                                      [songSeconds](const Row &row) { return row.end > songSeconds; });
    QList<int> shown;
    if (current != m_rows.cend() && songSeconds >= current->start - Design::LeadSeconds) {
        const int first = int(current - m_rows.cbegin());
        shown << first;
        // The line after it, in the other place, unless a pause comes first.
        if (first + 1 < m_rows.size() && m_rows[first + 1].slot != current->slot)
            shown << first + 1;
    }
    // Only the lines on the picture keep their pictures.
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        if (shown.contains(it.key()))
            ++it;
        else
            it = m_pictures.erase(it);
    }
    for (const int row : std::as_const(shown))
        paintRow(painter, row, m_baselines[m_rows[row].slot], songSeconds);
}
