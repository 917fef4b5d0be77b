#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QThreadPool>

class QPainter;
class QWidget;

// The picture behind a MIDI song's words: the pictures of one folder (jpg,
// jpeg, png, bmp, in any case) in a shuffled order, a new one each song;
// black without them. Videos are left out: each would need a player of
// its own. A picture is read on a thread of its own, already scaled down
// to the screen, and shows when it is ready.
class Backdrop final : public QObject
{
    Q_OBJECT

public:
    // widget is repainted when a picture is ready.
    explicit Backdrop(QWidget &widget);
    ~Backdrop() override;

    // The pictures directly in folder, in a new shuffled order; none when
    // it is missing.
    void setFolder(const QString &folder);
    QStringList pictures() const { return m_files; }
    // The next picture in the order, to cover a picture of that size; black
    // until it is read.
    void next(const QSize &size);
    // Black again, and no picture on its way.
    void clear();
    bool hasPicture() const { return !m_picture.isNull(); }
    // The picture over the whole of that size, cut to its shape, or black.
    void paint(QPainter &painter, const QSize &size) const;

signals:
    // A picture has been read, or could not be.
    void ready();

private:
    QWidget &m_widget;
    QStringList m_files;
    qsizetype m_next = 0;
    QImage m_picture;
    // The picture on its way; an older one is dropped when it comes.
    quint64 m_reading = 0;
    // Last, so that it is gone first: it waits for a picture being read.
    QThreadPool m_readers;
};
