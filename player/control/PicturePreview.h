#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class TWindowsMediaPlayer;

// While the picture is on another screen the host cannot see it: this small
// window on the host's screen shows what the room sees (the video or CD+G
// graphics, with the notes and the join card), the song's name and its time
// at the tempo it plays at. It never takes the focus from the host's windows,
// and it is shown only while the picture is away.
class PicturePreview final : public QWidget
{
    Q_OBJECT

public:
    explicit PicturePreview(TWindowsMediaPlayer &player);
    ~PicturePreview() override;

    // Shown in the host's screen's corner, copying the picture; or hidden,
    // copying nothing.
    void setShown(bool on);
    // The song playing, by its name in the queue; empty for none.
    void setSong(const QString &name);

    // The copies shown since it was last shown (for benchmarks).
    qint64 framesShown() const { return m_framesShown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The fixed design: size, fonts and colours.
    void design();
    void showTime();
    void placeOnHostScreen();

    TWindowsMediaPlayer &m_player;
    QLabel *m_name = nullptr;
    QLabel *m_time = nullptr;
    QRect m_pictureArea;
    QImage m_copy;
    QTimer m_clock;
    // The time is read only while a song plays: as one opens, mpv's core
    // may be waiting for this thread to draw.
    bool m_songPlays = false;
    qint64 m_framesShown = 0;
};
