#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class MpvController;
class VolumeFade;

// The night's music between songs: the files of a folder, shuffled once
// and then repeated, on a libmpv client of its own with no pictures and no
// filters. It fades out and pauses at its place when a song starts, and
// fades back in from there when no song plays. A file that cannot play is
// passed over without a box; when none can, it stays silent.
class BreakMusic final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds FadeOut{800};
    static constexpr std::chrono::milliseconds FadeIn{2500};
    // As the song player starts.
    static constexpr int InitialVolume = 50;

    // Tests fade this many times faster, so that they need not wait the
    // night's fades each time; it holds for music loaded from then on. The
    // program never calls it.
    static void setFadeSpeedUp(int times) { s_speedUp = times; }

    BreakMusic();
    ~BreakMusic() override;

    // Takes the files of folder as the night's music, paused and silent.
    // Without the folder or files nothing starts, and every call below
    // does nothing. extraOptions go to the client after ours (tests).
    void load(const QString &folder, const QStringList &extraOptions = {});

    // A song starts: fade out and pause.
    void songStarting();
    // No song plays: fade in from the place it paused.
    void songsStopped();
    // The host's switch for the night; returns whether it is now on.
    bool toggle();

    // Heard now, or fading in: the volume keys are for it.
    bool isHeard() const;
    void setVolume(int volume);
    int volume() const;
    void setMute(bool on);
    bool mute() const;

    // For tests and diagnostics: the volume the client plays at now, and
    // how many files it has opened.
    double playerVolume() const;
    int filesOpened() const { return m_filesOpened; }
    bool isLoaded() const { return m_mpv != nullptr; }

private:
    bool wanted() const;
    void follow();

    static inline int s_speedUp = 1;

    std::unique_ptr<MpvController> m_mpv;
    std::unique_ptr<VolumeFade> m_fade;
    bool m_on = true;
    bool m_betweenSongs = false;
    int m_speedUp = 1;
    int m_filesOpened = 0;
};
