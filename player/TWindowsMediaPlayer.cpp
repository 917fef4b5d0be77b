#include "player/TWindowsMediaPlayer.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Keys.h"
#include "player/MpvController.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QScreen>

#include <mpv/render_gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString balanceText(int balance)
{
    // stereotools takes -1..1; QString::number ignores the locale.
    return QString::number(balance / 100.0);
}

QString balanceFilter(int balance)
{
    return QStringLiteral("@bal:lavfi=[stereotools=balance_out=") + balanceText(balance) + u']';
}

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

TWindowsMediaPlayer::TWindowsMediaPlayer(QWidget *parent, const QStringList &extraOptions)
    : QOpenGLWidget(parent)
{
#ifdef CANTORA_PLAYER_REFUSES_TO_START
    throw EOleException(QStringLiteral("The video player could not be started"));
#endif
    setFocusPolicy(Qt::StrongFocus);

    // The control's initial settings; the tests' options come last.
    const QStringList settings = {
        MpvController::option(Mpv::Volume, 50),
        MpvController::option(Mpv::Mute, false),
        MpvController::option(Mpv::KeepAspect, !m_stretchToFit),
        MpvController::option(Mpv::AudioFilters, balanceFilter(m_balance)),
    };
    m_mpv = std::make_unique<MpvController>(settings + extraOptions);
    connect(m_mpv.get(), &MpvController::loadHook, this, &TWindowsMediaPlayer::reapplyBalance);
}

TWindowsMediaPlayer::~TWindowsMediaPlayer()
{
    // mpv's GL objects go before the handle, and the handle before this widget.
    freeRenderContext();
    m_mpv.reset();
}

// Runs inside mpv's on_load hook, before the file builds its filter chain.
void TWindowsMediaPlayer::reapplyBalance()
{
    // A live af-command changes only the running filter; the next file builds
    // its chain from the option, so renew the option before that happens.
    try {
        m_mpv->set(Mpv::AudioFilters, balanceFilter(m_balance));
    } catch (const EOleException &error) {
        // The file waits until the hook is answered: the box comes after that.
        QMetaObject::invokeMethod(this, [error] { reportHandlerError(error); }, Qt::QueuedConnection);
    }
}

bool TWindowsMediaPlayer::isStopped() const
{
    return m_mpv->get(Mpv::IdleActive, true) || m_mpv->get(Mpv::EofReached, false);
}

void TWindowsMediaPlayer::setURL(const QString &url)
{
    m_url = url;
    m_resumeIndex = -1;
    m_mpv->set(Mpv::Pause, true);
    m_mpv->command({QStringLiteral("loadfile"), url, QStringLiteral("replace")});
}

WMPPlayState TWindowsMediaPlayer::playState() const
{
    if (isStopped())
        return wmppsStopped;
    if (m_mpv->get(Mpv::Pause, false))
        return wmppsPaused;
    return wmppsPlaying;
}

void TWindowsMediaPlayer::Controls::play()
{
    MpvController &mpv = *player->m_mpv;
    if (player->isStopped()) {
        const qint64 count = mpv.get(Mpv::PlaylistCount);
        if (count <= 0)
            return;
        qint64 index = player->m_resumeIndex;
        if (index < 0 || index >= count)
            index = mpv.get(Mpv::PlaylistPos);
        if (index < 0 || index >= count)
            index = 0;
        mpv.command({QStringLiteral("playlist-play-index"), QString::number(index)});
        player->m_resumeIndex = -1;
    }
    mpv.set(Mpv::Pause, false);
}

void TWindowsMediaPlayer::Controls::stop()
{
    // Plain "stop" would also clear the playlist, so keep the place ourselves.
    const qint64 position = player->m_mpv->get(Mpv::PlaylistPos);
    if (position >= 0)
        player->m_resumeIndex = int(position);
    player->m_mpv->command({QStringLiteral("stop"), QStringLiteral("keep-playlist")});
}

void TWindowsMediaPlayer::Settings::setBalance(int balance)
{
    balance = std::clamp(balance, -100, 100);
    player->m_balance = balance;
    // While nothing plays there is no filter to reach; the next file picks
    // the stored value up through the load hook either way.
    player->m_mpv->commandUnchecked(
        {QStringLiteral("af-command"), QStringLiteral("bal"), QStringLiteral("balance_out"), balanceText(balance)});
}

int TWindowsMediaPlayer::Settings::balance() const
{
    return player->m_balance;
}

void TWindowsMediaPlayer::Settings::setVolume(int volume)
{
    player->m_mpv->set(Mpv::Volume, volume);
}

int TWindowsMediaPlayer::Settings::volume() const
{
    return int(std::lround(player->m_mpv->get(Mpv::Volume)));
}

void TWindowsMediaPlayer::Settings::setMute(bool on)
{
    player->m_mpv->set(Mpv::Mute, on);
}

bool TWindowsMediaPlayer::Settings::mute() const
{
    return player->m_mpv->get(Mpv::Mute, false);
}

IWMPMedia TWindowsMediaPlayer::MediaCollection::add(const QString &url)
{
    return IWMPMedia{url};
}

void TWindowsMediaPlayer::Playlist::appendItem(const IWMPMedia &media)
{
    // "append" never starts playback, even from idle ("append-play" would).
    player->m_mpv->command({QStringLiteral("loadfile"), media.sourceURL, QStringLiteral("append")});
}

int TWindowsMediaPlayer::Playlist::count() const
{
    return int(player->m_mpv->get(Mpv::PlaylistCount));
}

QString TWindowsMediaPlayer::Playlist::item(int index) const
{
    return player->m_mpv->playlistFilename(index);
}

QString TWindowsMediaPlayer::currentPath() const
{
    return m_mpv->get(Mpv::Path, QString());
}

void TWindowsMediaPlayer::setFullScreen(bool on)
{
    if (!on) {
        leaveFullScreen();
        return;
    }
    QWidget *top = window();
    if (!m_fullScreen) {
        m_stateBeforeFullScreen = top->windowState() & ~Qt::WindowFullScreen;
        m_geometryBeforeFullScreen = top->geometry();
    }
    m_fullScreen = true;
    // Where no window manager acts on the request, size the window ourselves.
    // The geometry goes first: setting it drops the full-screen state.
    if (QScreen *screen = top->screen())
        top->setGeometry(screen->geometry());
    top->setWindowState(top->windowState() | Qt::WindowFullScreen);
}

void TWindowsMediaPlayer::leaveFullScreen()
{
    if (!m_fullScreen)
        return;
    m_fullScreen = false;
    QWidget *top = window();
    QScreen *screen = top->screen();
    if (screen && (m_stateBeforeFullScreen & Qt::WindowMaximized))
        top->setGeometry(screen->availableGeometry());
    else
        top->setGeometry(m_geometryBeforeFullScreen);
    top->setWindowState(m_stateBeforeFullScreen);
}

void TWindowsMediaPlayer::setStretchToFit(bool on)
{
    m_mpv->set(Mpv::KeepAspect, !on);
    m_stretchToFit = on;
}

// Called on mpv's render thread: only hand the work to the GUI thread.
void TWindowsMediaPlayer::onRenderUpdate(void *context)
{
    try {
        auto *self = static_cast<TWindowsMediaPlayer *>(context);
        QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    } catch (...) {
    }
}

void TWindowsMediaPlayer::initializeGL()
{
    if (!m_mpv->usesRenderApi() || m_render)
        return;
    runHandler([this] { createRenderContext(); });
}

void TWindowsMediaPlayer::createRenderContext()
{
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    MpvController::check(mpv_render_context_create(&m_render, m_mpv->handle(), params));
    mpv_render_context_set_update_callback(m_render, &TWindowsMediaPlayer::onRenderUpdate, this);
    if (!m_videoTrackBeforeFree.isEmpty()) {
        // Freeing the old context made mpv deselect the running video track
        // (vid=no, for later files too); select it again. "auto" would not
        // do: during playback mpv reads it as no track.
        const QString track = std::exchange(m_videoTrackBeforeFree, QString());
        m_mpv->set(Mpv::VideoTrack, track);
    }
    // The GL context goes away when the widget moves to another window;
    // mpv's GL objects must go first, and initializeGL builds them anew.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &TWindowsMediaPlayer::freeRenderContext, Qt::DirectConnection);
}

void TWindowsMediaPlayer::freeRenderContext()
{
    if (!m_render)
        return;
    try {
        m_videoTrackBeforeFree = m_mpv->get(Mpv::VideoTrack);
    } catch (const EOleException &) {
        // Then the next context leaves the track as mpv has it.
    }
    makeCurrent();
    mpv_render_context_free(m_render);
    m_render = nullptr;
    doneCurrent();
}

void TWindowsMediaPlayer::paintGL()
{
    if (!m_render)
        return;
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

bool TWindowsMediaPlayer::runOwnKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const quint16 key = Keys::virtualKey(event);

    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_F7:
            settings.setMute(!settings.mute());
            return true;
        case Qt::Key_F8:
            settings.setVolume(std::max(settings.volume() - 10, 0));
            return true;
        case Qt::Key_F9:
            settings.setVolume(std::min(settings.volume() + 10, 100));
            return true;
        case Qt::Key_Escape:
            if (!m_fullScreen)
                return false;
            leaveFullScreen();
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
                m_mpv->set(Mpv::Pause, true);
            else
                controls.play();
            return true;
        case 'S':
            controls.stop();
            return true;
        case 'B':
        case 'F': {
            // At either end of the list the control stays where it is.
            const qint64 position = m_mpv->get(Mpv::PlaylistPos);
            const qint64 target = position + (key == 'B' ? -1 : 1);
            if (position >= 0 && target >= 0 && target < m_mpv->get(Mpv::PlaylistCount))
                m_mpv->command({key == 'B' ? QStringLiteral("playlist-prev") : QStringLiteral("playlist-next")});
            return true;
        }
        default:
            return false;
        }
    }
    return false;
}

void TWindowsMediaPlayer::keyPressEvent(QKeyEvent *event)
{
    // A key whose command failed was still ours: it goes no further.
    bool own = true;
    runHandler([&] { own = runOwnKey(event); });
    if (!own)
        QOpenGLWidget::keyPressEvent(event);
}

void TWindowsMediaPlayer::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat()) {
        runHandler([&] {
            emit KeyUp(this, qint16(Keys::virtualKey(event)), qint16(Keys::shiftState(event->modifiers())));
        });
    }
    QOpenGLWidget::keyReleaseEvent(event);
}

void TWindowsMediaPlayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_fullScreen) {
        runHandler([this] { leaveFullScreen(); });
        return;
    }
    QOpenGLWidget::mouseDoubleClickEvent(event);
}
