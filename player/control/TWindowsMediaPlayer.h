#pragma once

#include "player/sound/AudioEffects.h"
#include "player/sound/BreakMusic.h"
#include "player/control/FullScreen.h"
#include "player/queue/MpvPlaylist.h"
#include "player/queue/PlayQueue.h"
#include "player/control/StartWatch.h"
#include "player/control/VideoSurface.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QMouseEvent;
class QShowEvent;

// The control's play states, under its own names and numbers.
enum WMPPlayState {
    wmppsUndefined = 0,
    wmppsStopped = 1,
    wmppsPaused = 2,
    wmppsPlaying = 3,
};

// One media item, as the media collection hands it out.
struct IWMPMedia {
    QString sourceURL;
};

// The video player component of the player window, built on libmpv. It
// offers the operations that the program uses, under the names it uses,
// and the player's own keys. Every failure status raises EOleException.
//
// Karaoke files: a CD+G graphics file (.cdg) plays with the audio file of
// the same name beside it, and that audio file's address plays the same
// pair; a .zip that holds such a pair plays it from inside the archive.
//
// It is a thin face over the parts that do the work: the video surface,
// the queue (which keeps mpv's playlist in step), the audio effects, full
// screen and the break music.
class TWindowsMediaPlayer final : public VideoSurface
{
    Q_OBJECT

public:
    // extraOptions are "name=value" pairs set before the player starts;
    // tests use them for "vo=null" and "ao=pcm". The program passes none.
    explicit TWindowsMediaPlayer(QWidget *parent = nullptr, const QStringList &extraOptions = {});
    ~TWindowsMediaPlayer() override;

    // Takes that media as the current item and starts nothing by itself.
    // The playlist stays: the player goes to the entry that the address was
    // appended as (entry, where the caller knows it, or else the first with
    // that address), or puts the address in right after the current entry;
    // playback then goes on down the playlist from there.
    void setURL(const QString &url, int entry = -1);
    QString URL() const { return m_url; }

    WMPPlayState playState() const;

    void setFullScreen(bool on);
    bool fullScreen() const { return m_fullScreen.isOn(); }

    void setStretchToFit(bool on);
    bool stretchToFit() const { return m_stretchToFit; }

    struct Controls {
        TWindowsMediaPlayer *player;
        // From stopped, plays the current playlist; when paused, resumes.
        void play();
        void stop();
        // The open file's audio track now; count 0 until its tracks are known.
        AudioTrackChoice audioTrack() const;
        // The open file's next audio track, round to the first again; for
        // this file only: the next one starts with its own default.
        AudioTrackChoice nextAudioTrack();
        // The open file is a MIDI song, which has a guide melody instead of
        // audio tracks to choose from.
        bool playsMidiSong() const;
        // Turns its guide melody off or on: whether it sounds now.
        bool toggleGuideMelody();
        // Whether it has one that was found.
        bool hasGuideMelody() const;
    } controls{this};

    struct Settings {
        TWindowsMediaPlayer *player;
        // -100 left channel only, 0 both untouched, 100 right channel only.
        void setBalance(int balance);
        int balance() const;
        void setVolume(int volume);
        int volume() const;
        void setMute(bool on);
        bool mute() const;
        // The open file's key, in semitones from its own (MinKey..MaxKey).
        // Nothing while no file is open; every file starts at 0.
        void setKey(int semitones);
        int key() const;
        static constexpr int MinKey = AudioEffects::MinKey;
        static constexpr int MaxKey = AudioEffects::MaxKey;
        // The open file's tempo, in percent of its own (MinTempo..MaxTempo),
        // its key kept. Nothing while no file is open; every file starts at 100.
        void setTempo(int percent);
        int tempo() const;
        static constexpr int MinTempo = AudioEffects::MinTempo;
        static constexpr int MaxTempo = AudioEffects::MaxTempo;
        static constexpr int TempoStep = AudioEffects::TempoStep;
    } settings{this};

    struct MediaCollection {
        TWindowsMediaPlayer *player;
        IWMPMedia add(const QString &url);
    } mediaCollection{this};

    struct Playlist {
        TWindowsMediaPlayer *player;
        // Appends without starting playback.
        void appendItem(const IWMPMedia &media);
        // Puts it at position (0 to count()) without starting playback.
        void insertItem(int position, const IWMPMedia &media);
        // Takes the entry out.
        void removeItem(int position);
        int count() const;
        QString item(int index) const;
    } currentPlaylist{this};

    // Seconds left of the song playing, or -1 while none plays.
    double timeRemaining() const;
    // The song playing: seconds of it played and its length, in seconds of
    // the file, or -1 while none plays.
    double elapsed() const;
    double length() const;

    // The frames the open file's video dropped and showed late (for
    // benchmarks); 0 while none is open.
    qint64 droppedFrames() const;
    qint64 delayedFrames() const;

    // The path mpv is playing now, or empty (for tests and diagnostics).
    QString currentPath() const;
    // The audio filter chain as it stands (for tests and diagnostics).
    QString audioFilters() const;
    // Where in the open file the sound being played is, in seconds of the
    // file, or -1; and the picture shown with it, or a null image (for tests
    // and diagnostics).
    double soundPosition() const;
    QImage picture() const;

    // Plays the files of folder between songs, from when the player shows.
    // extraOptions go to the break music's own client (tests).
    void loadBreakMusic(const QString &folder, const QStringList &extraOptions = {});
    // Break music off for the night, or on again; returns whether it is on.
    bool toggleBreakMusic() { return m_break.toggle(); }
    const BreakMusic &breakMusic() const { return m_break; }

    // A short note over the video, for a couple of seconds.
    void showNote(const QString &text, int ms = ScreenNote::ShownMs);
    // The last note shown, or empty (for tests and diagnostics).
    QString lastNote() const { return m_lastNote; }

signals:
    // A key released while the player has the focus; shift: 1 Shift, 2 Ctrl, 4 Alt.
    void KeyUp(QObject *sender, qint16 nKeyCode, qint16 nShiftState);
    // The playlist's entry began to open, on any way there; raised after
    // mpv's load hook is answered.
    void songStarting(int entry);
    // The song that opened plays: its picture and sound are ready.
    void songPlays();
    // The songs stopped: nothing plays.
    void songsEnded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QStringList startOptions(const QStringList &extraOptions);
    bool isStopped() const;
    // Whatever a file set for itself goes before the next one opens.
    void prepareNextFile();
    // Runs the command of one of the player's own keys; false for any other key.
    bool runOwnKey(const QKeyEvent *event);
    // F7, F8, F9: on the break music while it is heard, else on the songs.
    void toggleMute();
    void stepVolume(int step);
    void songsStopped();

    AudioEffects m_effects{mpv()};
    MpvPlaylist m_playlist{mpv()};
    PlayQueue m_queue{m_playlist};
    FullScreen m_fullScreen{*this};
    StartWatch m_startWatch{mpv()};
    BreakMusic m_break;
    QString m_url;
    QString m_lastNote;
    bool m_stretchToFit = true;
};
