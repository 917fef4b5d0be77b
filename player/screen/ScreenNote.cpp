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
    QPainterPath path;
    path.addText(margin, margin + metrics.ascent(), font, m_text);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The edge first, then the letters whole over it.
    painter.strokePath(path, QPen(Qt::black, std::max(font.pixelSize() / 6, 3), Qt::SolidLine, Qt::RoundCap,
                                  Qt::RoundJoin));
    painter.fillPath(path, Qt::white);
    painter.restore();
}
