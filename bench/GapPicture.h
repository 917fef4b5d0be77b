#pragma once

#include <QObject>

#include <chrono>
#include <vector>

class QOpenGLWidget;

// Every new picture that a QOpenGLWidget shows: after each composition it
// reads one row across the middle of the frame just drawn (one row, so the
// read costs little next to the drawing) and keeps it when the song or the
// bar's place has changed. Repaints of the same frame are not kept.
class GapPictureLog final : public QObject
{
public:
    struct Picture {
        double ms;  // since the log began, on the steady clock
        int song;   // index into GapSongs, or -1 for none (black)
        int place;  // the bar's place, or -1
    };

    explicit GapPictureLog(QOpenGLWidget &widget);

    const std::vector<Picture> &pictures() const { return m_pictures; }
    bool hasSeen(int song) const;

private:
    void read();

    QOpenGLWidget &m_widget;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::vector<Picture> m_pictures;
};

// For each change from song i to song i+1: the first time song i+1 shows,
// less the time that song i's last new frame showed, less one frame.
std::vector<double> pictureGaps(const std::vector<GapPictureLog::Picture> &pictures);
