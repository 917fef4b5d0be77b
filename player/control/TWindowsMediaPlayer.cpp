/*
 * Turns the calls made on the control into mpv properties and commands, or hands them to the
 * queue, the audio effects, the break music or the full-screen helper. A song's way runs through
 * mpv's signals: the load hook calls prepareNextFile(), which readies the parts and posts
 * songStarting; the restart of playback raises songPlays; going idle leads to songsStopped(),
 * which raises songsEnded and lets the break music in. isStopped() underlies the play state,
 * play() and the song times. Key and mouse handlers run their work inside runHandler().
 */
#include "player/control/TWindowsMediaPlayer.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Keys.h"
#include "player/control/PlayerStart.h"
#include "player/mpv/MpvController.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

// The video surface is built first because the member parts take mpv() from it as they are
// initialised. startOptions() runs before even that, so it is static and must not touch any
// member.
TWindowsMediaPlayer::TWindowsMediaPlayer(QWidget *parent, const QStringList &extraOptions)
    : VideoSurface(startOptions(extraOptions), parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(&mpv(), &MpvController::loadHook, this, &TWindowsMediaPlayer::prepareNextFile);
    connect(&mpv(), &MpvController::playbackRestarted, this, [this] {
        // The effects are told first, so that whoever hears songPlays finds them up to date.
        m_effects.playbackStarted();
        emit songPlays();
    });
    connectHandler(&mpv(), &MpvController::idle, this, &TWindowsMediaPlayer::songsStopped);
}

// The parts go first, and the video surface frees mpv after them.
TWindowsMediaPlayer::~TWindowsMediaPlayer() = default;

QStringList TWindowsMediaPlayer::startOptions(const QStringList &extraOptions)
{
    // Checked before the base class is constructed: if this raises, no video surface has been made
    // yet.
    checkThePlayerMayStart();
    // The control's initial settings; the tests' options come last.
    const QStringList settings = {
        MpvController::option(Mpv::Volume, 50),
        MpvController::option(Mpv::Mute, false),
        // Stretched to fit, as the control starts.
        MpvController::option(Mpv::KeepAspect, false),
        MpvController::option(Mpv::AudioFilters, AudioEffects::initialFilters()),
    };
    return settings + extraOptions;
}

// Runs inside mpv's on_load hook, before the file builds its filter chain
// and picks its tracks.
void TWindowsMediaPlayer::prepareNextFile()
{
    // Started outside the try, so that the song is timed even when a step below fails.
    m_startWatch.opening();
    const int entry = m_playlist.opening();
    // The entry is copied now, and the signal is posted ahead of the work below: it is raised even
    // if that work fails, and before the error box posted in the catch.
    QMetaObject::invokeMethod(this, [this, entry] { emit songStarting(entry); }, Qt::QueuedConnection);
    try {
        m_queue.started(entry);
        m_effects.fileOpening();
        // The song starts at once; the music makes way under it.
        m_break.songStarting();
    } catch (const EOleException &error) {
        // The file waits until the hook is answered: the box comes after that.
        QMetaObject::invokeMethod(this, [error] { reportHandlerError(error); }, Qt::QueuedConnection);
    }
}

void TWindowsMediaPlayer::loadBreakMusic(const QString &folder, const QStringList &extraOptions)
{
    m_break.load(folder, extraOptions);
    // mpv may have gone idle before the folder was loaded, and that signal will not come again;
    // this call starts the music if the player already shows.
    songsStopped();
}

// mpv goes idle once as it starts, long before the player shows: the music
// waits for the player to show.
void TWindowsMediaPlayer::songsStopped()
{
    // Can be raised more than once for the same silence, since idle, showing the player and
    // loading the music all lead here. Listeners must bear repeats.
    if (isStopped())
        emit songsEnded();
    // Asked again after the signal, because a listener may have started a song meanwhile.
    if (isVisible() && isStopped())
        m_break.songsStopped();
}

void TWindowsMediaPlayer::showEvent(QShowEvent *event)
{
    // Qt marks the widget visible before it sends this event, so the isVisible() test in
    // songsStopped() already passes.
    runHandler([this] { songsStopped(); });
    VideoSurface::showEvent(event);
}

bool TWindowsMediaPlayer::isStopped() const
{
    // Two states count as stopped: mpv idle, and a file that has reached its end but is still
    // open.
    return mpv().get(Mpv::IdleActive, true) || mpv().get(Mpv::EofReached, false);
}

void TWindowsMediaPlayer::setURL(const QString &url, int entry)
{
    // This keeps the address given here, also when playback moves on down the playlist;
    // currentPath() asks mpv for the file it has now.
    m_url = url;
    // Paused before the queue chooses, so that an entry opened by the choice does not start to
    // sound. Controls::play() takes the pause off.
    mpv().set(Mpv::Pause, true);
    m_queue.choose(url, entry);
}

WMPPlayState TWindowsMediaPlayer::playState() const
{
    // Tested before the pause, which setURL() may have left on while nothing plays: such a player
    // is stopped, not paused.
    if (isStopped())
        return wmppsStopped;
    if (mpv().get(Mpv::Pause, false))
        return wmppsPaused;
    return wmppsPlaying;
}

void TWindowsMediaPlayer::Controls::play()
{
    // From stopped the queue has to find something to play; if it cannot, the pause stays as it
    // was.
    if (player->isStopped() && !player->m_queue.playFromStop())
        return;
    player->mpv().set(Mpv::Pause, false);
}

void TWindowsMediaPlayer::Controls::stop()
{
    // Plain "stop" would also clear the playlist; the queue keeps the place.
    player->m_queue.stopping();
    // mpv goes idle after this, which brings songsStopped() and with it the break music.
    player->mpv().command({QStringLiteral("stop"), QStringLiteral("keep-playlist")});
}

AudioTrackChoice TWindowsMediaPlayer::Controls::audioTrack() const
{
    return player->m_effects.audioTrack();
}

AudioTrackChoice TWindowsMediaPlayer::Controls::nextAudioTrack()
{
    return player->m_effects.nextAudioTrack();
}

bool TWindowsMediaPlayer::Controls::playsMidiSong() const
{
    return player->m_effects.isMidiSong();
}

bool TWindowsMediaPlayer::Controls::hasGuideMelody() const
{
    return player->m_effects.hasGuideMelody();
}

bool TWindowsMediaPlayer::Controls::toggleGuideMelody()
{
    return player->m_effects.toggleGuideMelody();
}

void TWindowsMediaPlayer::Settings::setBalance(int balance)
{
    player->m_effects.setBalance(balance);
}

int TWindowsMediaPlayer::Settings::balance() const
{
    return player->m_effects.balance();
}

void TWindowsMediaPlayer::Settings::setVolume(int volume)
{
    player->mpv().set(Mpv::Volume, volume);
}

int TWindowsMediaPlayer::Settings::volume() const
{
    // mpv keeps the volume as a fraction. Rounding makes 49.6 into 50, where a plain cast would
    // give 49 and stepVolume() would count on from there.
    return int(std::lround(player->mpv().get(Mpv::Volume)));
}

void TWindowsMediaPlayer::Settings::setMute(bool on)
{
    player->mpv().set(Mpv::Mute, on);
}

bool TWindowsMediaPlayer::Settings::mute() const
{
    return player->mpv().get(Mpv::Mute, false);
}

void TWindowsMediaPlayer::Settings::setKey(int semitones)
{
    player->m_effects.setKey(semitones);
}

int TWindowsMediaPlayer::Settings::key() const
{
    return player->m_effects.key();
}

void TWindowsMediaPlayer::Settings::setTempo(int percent)
{
    player->m_effects.setTempo(percent);
}

int TWindowsMediaPlayer::Settings::tempo() const
{
    return player->m_effects.tempo();
}

IWMPMedia TWindowsMediaPlayer::MediaCollection::add(const QString &url)
{
    // Only wraps the address; the playlist changes when the item is appended or inserted.
    return IWMPMedia{url};
}

void TWindowsMediaPlayer::Playlist::appendItem(const IWMPMedia &media)
{
    // Changes to the list go through the queue, not straight to mpv, so that the two stay in step.
    player->m_queue.append(media.sourceURL);
}

void TWindowsMediaPlayer::Playlist::insertItem(int position, const IWMPMedia &media)
{
    player->m_queue.insert(position, media.sourceURL);
}

void TWindowsMediaPlayer::Playlist::removeItem(int position)
{
    player->m_queue.remove(position);
}

int TWindowsMediaPlayer::Playlist::count() const
{
    return int(player->mpv().get(Mpv::PlaylistCount));
}

QString TWindowsMediaPlayer::Playlist::item(int index) const
{
    return player->mpv().playlistFilename(index);
}

double TWindowsMediaPlayer::timeRemaining() const
{
    // The stopped test comes first because a file held at its end is still open and could still
    // give a time; callers get -1 then too.
    return isStopped() ? -1.0 : mpv().get(Mpv::PlaytimeRemaining, -1.0);
}

double TWindowsMediaPlayer::elapsed() const
{
    return isStopped() ? -1.0 : mpv().get(Mpv::TimePosition, -1.0);
}

double TWindowsMediaPlayer::length() const
{
    return isStopped() ? -1.0 : mpv().get(Mpv::Duration, -1.0);
}

qint64 TWindowsMediaPlayer::droppedFrames() const
{
    return mpv().get(Mpv::FrameDropCount, 0);
}

qint64 TWindowsMediaPlayer::delayedFrames() const
{
    return mpv().get(Mpv::DelayedFrameCount, 0);
}

QString TWindowsMediaPlayer::currentPath() const
{
    return mpv().get(Mpv::Path, QString());
}

QString TWindowsMediaPlayer::audioFilters() const
{
    return m_effects.filters();
}

double TWindowsMediaPlayer::soundPosition() const
{
    // Unlike elapsed(), this does not test for stopped, so a file held at its end may still give a
    // position.
    return mpv().get(Mpv::AudioPosition, -1.0);
}

QImage TWindowsMediaPlayer::picture() const
{
    return mpv().picture();
}

void TWindowsMediaPlayer::showNote(const QString &text, int ms)
{
    m_lastNote = text;
    VideoSurface::showNote(text, ms);
}

void TWindowsMediaPlayer::setFullScreen(bool on)
{
    if (on)
        m_fullScreen.enter();
    else
        m_fullScreen.leave();
}

void TWindowsMediaPlayer::setStretchToFit(bool on)
{
    // mpv's property is the opposite of ours. The flag is set afterwards, so it keeps its old
    // value if mpv refuses; its initial true has to match the KeepAspect option in startOptions().
    mpv().set(Mpv::KeepAspect, !on);
    m_stretchToFit = on;
}

bool TWindowsMediaPlayer::runOwnKey(const QKeyEvent *event)
{
    // Other modifiers, such as the keypad's, are dropped, and the rest must match exactly: Ctrl+P
    // is ours, Ctrl+Shift+P is not.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const quint16 key = Keys::virtualKey(event);

    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_F7:
            toggleMute();
            return true;
        case Qt::Key_F8:
            stepVolume(-10);
            return true;
        case Qt::Key_F9:
            stepVolume(10);
            return true;
        case Qt::Key_Escape:
            // Outside full screen Escape is not ours and goes on to the base class.
            if (!m_fullScreen.isOn())
                return false;
            m_fullScreen.leave();
            return true;
        default:
            return false;
        }
    }
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case 'P':
            // Play/pause: from stopped or paused it plays.
            if (playState() == wmppsPlaying)
                mpv().set(Mpv::Pause, true);
            else
                controls.play();
            return true;
        case 'S':
            controls.stop();
            return true;
        case 'B':
        case 'F':
            // At either end of the list the control stays where it is.
            m_queue.step(key == 'B' ? -1 : 1);
            return true;
        default:
            return false;
        }
    }
    return false;
}

void TWindowsMediaPlayer::toggleMute()
{
    // The break music and the songs each have their own mute, so muting one leaves the other as it
    // was.
    if (m_break.isHeard())
        m_break.setMute(!m_break.mute());
    else
        settings.setMute(!settings.mute());
}

void TWindowsMediaPlayer::stepVolume(int step)
{
    if (m_break.isHeard())
        m_break.setVolume(std::clamp(m_break.volume() + step, 0, 100));
    else
        settings.setVolume(std::clamp(settings.volume() + step, 0, 100));
}

void TWindowsMediaPlayer::keyPressEvent(QKeyEvent *event)
{
    // A key whose command failed was still ours: it goes no further.
    bool own = true;
    runHandler([&] { own = runOwnKey(event); });
    if (!own)
        VideoSurface::keyPressEvent(event);
}

void TWindowsMediaPlayer::keyReleaseEvent(QKeyEvent *event)
{
    // A held key sends repeated releases; skipping them gives one KeyUp for one real release. The
    // base class still gets them all.
    if (!event->isAutoRepeat()) {
        runHandler([&] {
            emit KeyUp(this, qint16(Keys::virtualKey(event)), qint16(Keys::shiftState(event->modifiers())));
        });
    }
    VideoSurface::keyReleaseEvent(event);
}

void TWindowsMediaPlayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_fullScreen.isOn()) {
        runHandler([this] { m_fullScreen.leave(); });
        // The double click is used up by leaving full screen; the base class sees it only when the
        // player was not full screen.
        return;
    }
    VideoSurface::mouseDoubleClickEvent(event);
}
