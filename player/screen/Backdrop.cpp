#include "player/screen/Backdrop.h"

#include <QDir>
#include <QImageReader>
#include <QMetaObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>

#include <algorithm>

Backdrop::Backdrop(QWidget &widget)
    : m_widget(widget)
{
    m_readers.setMaxThreadCount(1);
}

Backdrop::~Backdrop()
{
    m_readers.clear();
    m_readers.waitForDone();
}

void Backdrop::setFolder(const QString &folder)
{
    const QStringList kinds = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                               QStringLiteral("*.bmp")};
    QDir dir(folder);
    dir.setNameFilters(kinds);
    dir.setFilter(QDir::Files | QDir::Readable);
    m_files.clear();
    // The listing's own order differs between file systems: sorted first,
    // so that only the shuffle decides.
    for (const QString &name : dir.entryList(QDir::NoFilter, QDir::Name | QDir::IgnoreCase))
        m_files << dir.filePath(name);
    std::shuffle(m_files.begin(), m_files.end(), *QRandomGenerator::global());
    m_next = 0;
}

namespace {

// Read no larger than needed to cover size: a camera's photograph is
// decoded at a fraction of its size, on the reader's thread.
QImage readCovering(const QString &path, const QSize &size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !size.isEmpty()) {
        const QSize covering = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < full.width())
            reader.setScaledSize(covering);
    }
    return reader.read();
}

} // namespace

void Backdrop::next(const QSize &size)
{
    m_picture = QImage();
    const quint64 reading = ++m_reading;
    if (m_files.isEmpty())
        return;
    if (m_next >= m_files.size()) {
        // Every picture has shown: a new order, its first not the last one.
        const QString last = m_files.last();
        std::shuffle(m_files.begin(), m_files.end(), *QRandomGenerator::global());
        if (m_files.size() > 1 && m_files.first() == last)
            std::swap(m_files.first(), m_files.last());
        m_next = 0;
    }
    const QString path = m_files[m_next++];
    m_readers.clear();
    m_readers.start([this, path, size, reading] {
        const QImage picture = readCovering(path, size);
        QMetaObject::invokeMethod(
            this,
            [this, picture, reading] {
                if (reading != m_reading)
                    return;
                m_picture = picture;
                m_widget.update();
                emit ready();
            },
            Qt::QueuedConnection);
    });
}

void Backdrop::clear()
{
    ++m_reading;
    m_picture = QImage();
}

void Backdrop::paint(QPainter &painter, const QSize &size) const
{
    if (m_picture.isNull()) {
        painter.fillRect(QRect(QPoint(), size), Qt::black);
        return;
    }
    // The middle of the picture, in the screen's shape.
    const QSize cut = size.scaled(m_picture.size(), Qt::KeepAspectRatio);
    const QRect source(QPoint((m_picture.width() - cut.width()) / 2, (m_picture.height() - cut.height()) / 2), cut);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(), size), m_picture, source);
    painter.restore();
}
