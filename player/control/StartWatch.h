#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class MpvController;

// Passes over a song that opens and then never starts (a stalled share, a
// stream that yields nothing): if neither its first picture nor its first
// sound is ready in time, playback goes on to the next song, as it does for
// a file that fails to open. No box shows: the night goes on.
class StartWatch final : public QObject
{
    Q_OBJECT

public:
    // A 1080p H.264 song starts here in well under a second from a cold
    // disk; the bound leaves a slow share many times that.
    static constexpr std::chrono::milliseconds Bound{10000};

    // Tests pass over songs sooner, so that they need not wait the night's
    // bound each time; it holds for songs that open from then on. The
    // program never calls it.
    static void setBound(std::chrono::milliseconds bound) { s_bound = bound; }

    explicit StartWatch(MpvController &mpv);

    // A song is opening: its time starts now.
    void opening();

private:
    void passOver();

    static inline std::chrono::milliseconds s_bound = Bound;

    MpvController &m_mpv;
    QTimer m_timer;
};
