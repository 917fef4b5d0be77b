#include "player/screen/ScreenNote.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

ScreenNote::ScreenNote(QWidget &widget)
    : m_widget(widget)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ScreenNote::hide);
}

void ScreenNote::show(const QString &text, int ms)
{
    m_text = text;
    m_timer.start(ms);
    m_widget.update();
}

void ScreenNote::hide()
{
    m_text.clear();
    m_widget.update();
}

void ScreenNote::paint(QPainter &painter, const QSize &size) const
{
    if (m_text.isEmpty())
        return;
    // White letters with a black edge, top left, a sixteenth of the picture
    // high: readable over any picture, and over black, from across a room.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(size.height() / 16, 12));
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int margin = metrics.height() / 2;
    // A guest's name may be as wide or as tall as its letters allow: the
    // note keeps to one line of the picture, cut at its width.
    const QString shown = metrics.elidedText(m_text, Qt::ElideRight, size.width() - 2 * margin);
    QPainterPath path;
    path.addText(margin, margin + metrics.ascent(), font, shown);

    painter.save();
    painter.setClipRect(0, 0, size.width(), metrics.height() + 2 * margin);
    painter.setRenderHint(QPainter::Antialiasing);
    // The edge first, then the letters whole over it.
    painter.strokePath(path, QPen(Qt::black, std::max(font.pixelSize() / 6, 3), Qt::SolidLine, Qt::RoundCap,
                                  Qt::RoundJoin));
    painter.fillPath(path, Qt::white);
    painter.restore();
}
