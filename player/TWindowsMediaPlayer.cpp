#include "TWindowsMediaPlayer.h"

#include "Errors.h"
#include "Keys.h"

#include <QByteArray>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QScreen>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <vector>

namespace {

// The hook that re-applies the balance before each file builds its filters.
constexpr quint64 LoadHookId = 1;

// Throws the control's failure status with libmpv's own description.
void check(int rc)
{
    if (rc < 0)
        throw EOleException(QString::fromUtf8(mpv_error_string(rc)));
}

QByteArray balanceText(int balance)
{
    // stereotools takes -1..1; QString::number ignores the locale.
    return QString::number(balance / 100.0).toUtf8();
}

QByteArray balanceFilter(int balance)
{
    return "@bal:lavfi=[stereotools=balance_out=" + balanceText(balance) + ']';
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

    // libmpv parses numbers with the C library; Qt sets the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv)
        throw EOleException(QStringLiteral("The video player could not be started"));

    try {
        const QList<QPair<QByteArray, QByteArray>> defaults = {
            {"vo", "libmpv"},
            // No user files (config, scripts, watch-later), no bundled Lua
            // scripts, no outside program for an address, and no following
            // of references inside a file (playlists, HLS, concat, mov
            // references): a song is one local file and nothing else.
            {"config", "no"},
            {"load-scripts", "no"},
            {"ytdl", "no"},
            {"access-references", "no"},
            {"resume-playback", "no"},
            {"hwdec", "no"},
            {"osc", "no"},
            {"osd-level", "0"},
            {"input-default-bindings", "no"},
            {"input-vo-keyboard", "no"},
            {"terminal", "no"},
            {"idle", "yes"},
            {"volume", "50"},
            {"mute", "no"},
            {"keep-open", "no"},
            {"keepaspect", m_stretchToFit ? "no" : "yes"},
            {"af", balanceFilter(m_balance)},
        };
        QByteArray vo = "libmpv";
        for (const auto &[name, value] : defaults)
            check(mpv_set_option_string(m_mpv, name.constData(), value.constData()));
        for (const QString &option : extraOptions) {
            const qsizetype eq = option.indexOf(u'=');
            const QByteArray name = option.left(eq).toUtf8();
            const QByteArray value = eq < 0 ? QByteArray("yes") : option.mid(eq + 1).toUtf8();
            check(mpv_set_option_string(m_mpv, name.constData(), value.constData()));
            if (name == "vo")
                vo = value;
        }
        // Any other video output draws elsewhere or nowhere, and needs no GL.
        m_drawsVideo = vo == "libmpv";

        mpv_set_wakeup_callback(m_mpv, &TWindowsMediaPlayer::onWakeup, this);
        check(mpv_initialize(m_mpv));
        check(mpv_hook_add(m_mpv, LoadHookId, "on_load", 0));
    } catch (...) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        throw;
    }
}

TWindowsMediaPlayer::~TWindowsMediaPlayer()
{
    freeRenderContext();
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv_terminate_destroy(m_mpv);
}

// Called on one of mpv's threads: only hand the work to the GUI thread.
void TWindowsMediaPlayer::onWakeup(void *context)
{
    try {
        auto *self = static_cast<TWindowsMediaPlayer *>(context);
        QMetaObject::invokeMethod(self, &TWindowsMediaPlayer::drainEvents, Qt::QueuedConnection);
    } catch (...) {
        // Nothing may unwind into mpv; the next wakeup drains what is left.
    }
}

// Called on mpv's render thread, likewise.
void TWindowsMediaPlayer::onRenderUpdate(void *context)
{
    try {
        auto *self = static_cast<TWindowsMediaPlayer *>(context);
        QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    } catch (...) {
    }
}

void TWindowsMediaPlayer::drainEvents()
{
    QString failure;
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id != MPV_EVENT_HOOK)
            continue;
        // Copy before the next wait frees the event.
        const quint64 hookId = static_cast<const mpv_event_hook *>(event->data)->id;
        if (event->reply_userdata == LoadHookId) {
            // A live af-command changes only the running filter; the next
            // file builds its chain from the option, so renew the option
            // before that happens.
            const int rc = mpv_set_property_string(m_mpv, "af", balanceFilter(m_balance).constData());
            if (rc < 0 && failure.isEmpty())
                failure = QString::fromUtf8(mpv_error_string(rc));
        }
        // The file waits for this; it must be sent whatever happened above.
        mpv_hook_continue(m_mpv, hookId);
    }
    if (!failure.isEmpty())
        throw EOleException(failure);
}

void TWindowsMediaPlayer::command(const QStringList &args)
{
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(args.size()));
    for (const QString &arg : args)
        utf8.push_back(arg.toUtf8());
    std::vector<const char *> argv;
    argv.reserve(utf8.size() + 1);
    for (const QByteArray &arg : utf8)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    check(mpv_command(m_mpv, argv.data()));
}

void TWindowsMediaPlayer::setMpvProperty(const char *name, const QString &value)
{
    check(mpv_set_property_string(m_mpv, name, value.toUtf8().constData()));
}

bool TWindowsMediaPlayer::flagProperty(const char *name, bool whenUnavailable) const
{
    int value = 0;
    const int rc = mpv_get_property(m_mpv, name, MPV_FORMAT_FLAG, &value);
    if (rc == MPV_ERROR_PROPERTY_UNAVAILABLE)
        return whenUnavailable;
    check(rc);
    return value != 0;
}

qint64 TWindowsMediaPlayer::intProperty(const char *name) const
{
    int64_t value = 0;
    check(mpv_get_property(m_mpv, name, MPV_FORMAT_INT64, &value));
    return value;
}

QString TWindowsMediaPlayer::stringProperty(const char *name, bool emptyWhenUnavailable) const
{
    char *value = nullptr;
    const int rc = mpv_get_property(m_mpv, name, MPV_FORMAT_STRING, &value);
    if (rc == MPV_ERROR_PROPERTY_UNAVAILABLE && emptyWhenUnavailable)
        return QString();
    check(rc);
    const QString text = QString::fromUtf8(value);
    mpv_free(value);
    return text;
}

bool TWindowsMediaPlayer::isStopped() const
{
    // eof-reached is unavailable while nothing is loaded.
    return flagProperty("idle-active", true) || flagProperty("eof-reached", false);
}

void TWindowsMediaPlayer::setURL(const QString &url)
{
    m_url = url;
    m_resumeIndex = -1;
    setMpvProperty("pause", QStringLiteral("yes"));
    command({QStringLiteral("loadfile"), url, QStringLiteral("replace")});
}

int TWindowsMediaPlayer::playState() const
{
    if (isStopped())
        return 1;
    if (flagProperty("pause", false))
        return 2;
    return 3;
}

void TWindowsMediaPlayer::Controls::play()
{
    if (player->isStopped()) {
        const qint64 count = player->intProperty("playlist-count");
        if (count <= 0)
            return;
        qint64 index = player->m_resumeIndex;
        if (index < 0 || index >= count)
            index = player->intProperty("playlist-pos");
        if (index < 0 || index >= count)
            index = 0;
        player->command({QStringLiteral("playlist-play-index"), QString::number(index)});
        player->m_resumeIndex = -1;
    }
    player->setMpvProperty("pause", QStringLiteral("no"));
}

void TWindowsMediaPlayer::Controls::stop()
{
    // Plain "stop" would also clear the playlist, so keep the place ourselves.
    const qint64 position = player->intProperty("playlist-pos");
    if (position >= 0)
        player->m_resumeIndex = int(position);
    player->command({QStringLiteral("stop"), QStringLiteral("keep-playlist")});
}

void TWindowsMediaPlayer::Settings::setBalance(int balance)
{
    balance = std::clamp(balance, -100, 100);
    player->m_balance = balance;
    // mpv reports a failure for this even when the filter took the value
    // (and while nothing plays there is no filter to reach); the next file
    // picks the stored value up through the load hook either way.
    const QByteArray value = balanceText(balance);
    const char *args[] = {"af-command", "bal", "balance_out", value.constData(), nullptr};
    mpv_command(player->m_mpv, args);
}

int TWindowsMediaPlayer::Settings::balance() const
{
    return player->m_balance;
}

void TWindowsMediaPlayer::Settings::setVolume(int volume)
{
    player->setMpvProperty("volume", QString::number(volume));
}

int TWindowsMediaPlayer::Settings::volume() const
{
    double value = 0;
    check(mpv_get_property(player->m_mpv, "volume", MPV_FORMAT_DOUBLE, &value));
    return int(std::lround(value));
}

void TWindowsMediaPlayer::Settings::setMute(bool on)
{
    player->setMpvProperty("mute", on ? QStringLiteral("yes") : QStringLiteral("no"));
}

bool TWindowsMediaPlayer::Settings::mute() const
{
    return player->flagProperty("mute", false);
}

IWMPMedia TWindowsMediaPlayer::MediaCollection::add(const QString &url)
{
    return IWMPMedia{url};
}

void TWindowsMediaPlayer::Playlist::appendItem(const IWMPMedia &media)
{
    // "append" never starts playback, even from idle ("append-play" would).
    player->command({QStringLiteral("loadfile"), media.sourceURL, QStringLiteral("append")});
}

int TWindowsMediaPlayer::Playlist::count() const
{
    return int(player->intProperty("playlist-count"));
}

QString TWindowsMediaPlayer::Playlist::item(int index) const
{
    const QByteArray name = "playlist/" + QByteArray::number(index) + "/filename";
    return player->stringProperty(name.constData(), false);
}

QString TWindowsMediaPlayer::currentPath() const
{
    return stringProperty("path", true);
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
    setMpvProperty("keepaspect", on ? QStringLiteral("no") : QStringLiteral("yes"));
    m_stretchToFit = on;
}

void TWindowsMediaPlayer::initializeGL()
{
    if (!m_drawsVideo || m_render)
        return;
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    check(mpv_render_context_create(&m_render, m_mpv, params));
    mpv_render_context_set_update_callback(m_render, &TWindowsMediaPlayer::onRenderUpdate, this);
    if (!m_videoTrackBeforeFree.isEmpty()) {
        // Freeing the old context made mpv deselect the running video track
        // (vid=no, for later files too); select it again. "auto" would not
        // do: during playback mpv reads it as no track.
        check(mpv_set_property_string(m_mpv, "vid", m_videoTrackBeforeFree.constData()));
        m_videoTrackBeforeFree.clear();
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
    char *track = nullptr;
    if (mpv_get_property(m_mpv, "vid", MPV_FORMAT_STRING, &track) >= 0) {
        m_videoTrackBeforeFree = track;
        mpv_free(track);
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

void TWindowsMediaPlayer::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const quint16 key = Keys::virtualKey(event);

    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_F7:
            settings.setMute(!settings.mute());
            return;
        case Qt::Key_F8:
            settings.setVolume(std::max(settings.volume() - 10, 0));
            return;
        case Qt::Key_F9:
            settings.setVolume(std::min(settings.volume() + 10, 100));
            return;
        case Qt::Key_Escape:
            if (m_fullScreen) {
                leaveFullScreen();
                return;
            }
            break;
        default:
            break;
        }
    } else if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case 'P':
            // Play/pause: from stopped or paused it plays.
            if (isStopped() || flagProperty("pause", false))
                controls.play();
            else
                setMpvProperty("pause", QStringLiteral("yes"));
            return;
        case 'S':
            controls.stop();
            return;
        case 'B':
        case 'F': {
            // At either end of the list the control stays where it is.
            const qint64 position = intProperty("playlist-pos");
            const qint64 target = position + (key == 'B' ? -1 : 1);
            if (position >= 0 && target >= 0 && target < intProperty("playlist-count"))
                command({key == 'B' ? QStringLiteral("playlist-prev") : QStringLiteral("playlist-next")});
            return;
        }
        default:
            break;
        }
    }
    QOpenGLWidget::keyPressEvent(event);
}

void TWindowsMediaPlayer::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        QOpenGLWidget::keyReleaseEvent(event);
        return;
    }
    emit KeyUp(this, qint16(Keys::virtualKey(event)), Keys::controlShiftState(event->modifiers()));
    QOpenGLWidget::keyReleaseEvent(event);
}

void TWindowsMediaPlayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_fullScreen) {
        leaveFullScreen();
        return;
    }
    QOpenGLWidget::mouseDoubleClickEvent(event);
}
