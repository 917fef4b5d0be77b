#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QPainter;
class QWidget;

// A short note over the player's picture ("Key +2", "Audio track 2 of 2"),
// for a couple of seconds. We draw it ourselves, over whatever shows: a
// video, CD+G graphics, or the black of a song without pictures and of the
// stopped player, where mpv would draw nothing.
class ScreenNote final : public QObject
{
    Q_OBJECT

public:
    // widget is repainted whenever the note comes or goes.
    explicit ScreenNote(QWidget &widget);

    static constexpr int ShownMs = 2000;

    // Shows the note for ms, the usual couple of seconds unless told.
    void show(const QString &text, int ms = ShownMs);
    // The note showing now, or empty.
    QString text() const { return m_text; }
    // Draws the note, if one shows, on a picture of that size.
    void paint(QPainter &painter, const QSize &size) const;

private:
    void hide();

    QWidget &m_widget;
    QString m_text;
    QTimer m_timer;
};
