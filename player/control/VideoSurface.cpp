#include "player/control/VideoSurface.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "player/midi/MidiAddress.h"
#include "player/midi/SongLyrics.h"
#include "player/mpv/MpvController.h"
#include "player/mpv/MpvRender.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QScreen>

#include <mpv/render_gl.h>

#include <algorithm>
#include <utility>

namespace {

// How often a MIDI song's time is asked for; the frames in between move on
// by the clock.
constexpr qint64 SongTimeEveryMs = 100;

} // namespace

VideoSurface::VideoSurface(const QStringList &options, QWidget *parent)
    : QOpenGLWidget(parent)
    , m_mpv(std::make_unique<MpvController>(options))
{
    // A song without pictures shows black, not the last song's picture.
    // The question goes without waiting: as a song opens, mpv's core waits
    // for this thread to draw.
    connectHandler(m_mpv.get(), &MpvController::fileLoaded, this, [this] {
        m_mpv->requestNumber(Mpv::CurrentVideoTrack, ++m_pictureRequest);
        // The last song's words go; this one's come if it is a MIDI song.
        stopWords();
        m_mpv->requestText(Mpv::Path, ++m_pathRequest);
        if (m_nothingPlays) {
            m_nothingPlays = false;
            update();
        }
    });
    connectHandler(m_mpv.get(), &MpvController::numberRead, this, [this](quint64 request, bool available, qint64 track) {
        // An answer about a file that has gone since says nothing.
        if (request == m_pictureRequest)
            showPicture(available && track >= 0);
    });
    connectHandler(m_mpv.get(), &MpvController::textRead, this, [this](quint64 request, bool available, const QString &path) {
        if (request == m_pathRequest && available && MidiAddress::isMidi(path))
            startWords(path);
    });
    connectHandler(m_mpv.get(), &MpvController::realRead, this, [this](quint64 request, bool available, double value) {
        // Answers about an earlier song say nothing; a slow answer still
        // counts, unless a later one has come first.
        if (!available || !m_wordsShow || request < m_songAskedFrom || request <= m_songAnswered)
            return;
        m_songAnswered = request;
        if (request % 2 == 0) {
            m_speed = value;
            return;
        }
        m_songClock.read(value, m_speed, m_wall.elapsed());
        update();
    });
    m_wall.start();
    m_wordsFrames.setTimerType(Qt::PreciseTimer);
    connectHandler(&m_wordsFrames, &QTimer::timeout, this, [this] { nextWordsFrame(); });
    connectHandler(m_mpv.get(), &MpvController::idle, this, [this] {
        // Stopped, or the night's queue has run out: the screen goes black
        // rather than keep the last singer's picture.
        stopWords();
        ++m_pathRequest;
        ++m_pictureRequest;
        m_nothingPlays = true;
        showPicture(false);
        update();
    });
}

void VideoSurface::showPicture(bool on)
{
    // Each drawing costs a whole frame's work, which the next song's
    // decoder needs as it starts.
    if (on == m_showsPicture)
        return;
    m_showsPicture = on;
    update();
}

void VideoSurface::startWords(const QString &address)
{
    m_words.setTimeline(SongLyrics::forUrl(address));
    m_wordsShow = true;
    m_speed = 1;
    m_songClock.reset();
    m_songAskedFrom = m_songAsked + 1;
    m_backdrop.next(size() * devicePixelRatio());
    // mpv sends no frames for a song without pictures: the words are drawn
    // at the screen's own rate, for as long as the song plays.
    const qreal rate = screen() ? screen()->refreshRate() : 60;
    m_wordsFrames.start(int(1000 / std::clamp<qreal>(rate, 20, 120)));
    askSongTime();
    update();
}

void VideoSurface::stopWords()
{
    if (!m_wordsShow)
        return;
    m_wordsShow = false;
    m_wordsFrames.stop();
    m_words.clear();
    m_backdrop.clear();
    update();
}

void VideoSurface::nextWordsFrame()
{
    if (m_wall.elapsed() - m_askedAtMs >= SongTimeEveryMs)
        askSongTime();
    // A paused song's words stand still: no frames until a reading moves.
    if (m_songClock.moving())
        update();
}

// Asked without waiting: mpv's core answers when it can, and the clock
// carries the words on meanwhile. mpv's time is the song's own, whatever
// the tempo; the speed says how fast it passes.
void VideoSurface::askSongTime()
{
    m_askedAtMs = m_wall.elapsed();
    // The speed first, then the time that it carries on: even numbers ask
    // for the one, odd ones for the other, answered in that order.
    m_songAsked += 2 - m_songAsked % 2;
    m_mpv->requestReal(Mpv::Speed, m_songAsked);
    m_mpv->requestReal(Mpv::TimePosition, ++m_songAsked);
}

VideoSurface::~VideoSurface()
{
    // mpv's GL objects go before the handle, and the handle before this widget.
    freeRenderContext();
    // The context outlives this part of the widget.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    m_mpv.reset();
}

// Called on mpv's render thread: only hand the work to the GUI thread.
void VideoSurface::onRenderUpdate(void *context)
{
    try {
        auto *self = static_cast<VideoSurface *>(context);
        QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    } catch (...) {
    }
}

void VideoSurface::initializeGL()
{
    // The GL context goes away when the widget moves to another window;
    // mpv's GL objects and the preview's copy must go first, and
    // initializeGL builds them anew.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoSurface::freeRenderContext,
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
    if (!m_mpv->usesRenderApi() || m_render)
        return;
    runHandler([this] { createRenderContext(); });
}

void VideoSurface::createRenderContext()
{
    m_render = MpvRender::create(*m_mpv, &VideoSurface::onRenderUpdate, this);
    if (!m_videoTrackBeforeFree.isEmpty()) {
        // Freeing the old context made mpv deselect the running video track
        // (vid=no, for later files too); select it again. "auto" would not
        // do: during playback mpv reads it as no track.
        const QString track = std::exchange(m_videoTrackBeforeFree, QString());
        m_mpv->set(Mpv::VideoTrack, track);
    }
}

void VideoSurface::freeRenderContext()
{
    if (!m_render && !m_copy)
        return;
    if (m_render) {
        try {
            m_videoTrackBeforeFree = m_mpv->get(Mpv::VideoTrack);
        } catch (const EOleException &) {
            // Then the next context leaves the track as mpv has it.
        }
    }
    makeCurrent();
    m_copy.reset();
    if (m_render) {
        mpv_render_context_free(m_render);
        m_render = nullptr;
    }
    doneCurrent();
}

void VideoSurface::copyForPreview(QSize box, int intervalMs)
{
    m_copyBox = box;
    m_copyIntervalMs = intervalMs;
    m_copyDueMs = 0;
    m_copyClock.start();
    // The first copy at once, also when nothing moves on the surface.
    if (!box.isEmpty())
        update();
}

void VideoSurface::takePreviewCopy()
{
    const qreal ratio = devicePixelRatio();
    const QSize drawn = size() * ratio;
    if (drawn.isEmpty())
        return;
    const QSize fitted = drawn.scaled(m_copyBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (!m_copy || m_copy->size() != fitted)
        m_copy = std::make_unique<QOpenGLFramebufferObject>(fitted);
    // One blit scales the whole frame down on the graphics side; only the
    // small copy comes back over to us.
    QOpenGLExtraFunctions *gl = context()->extraFunctions();
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, defaultFramebufferObject());
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copy->handle());
    gl->glBlitFramebuffer(0, 0, drawn.width(), drawn.height(), 0, 0, fitted.width(), fitted.height(),
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    const QImage copy = m_copy->toImage();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    emit previewCopied(copy);
}

void VideoSurface::paintGL()
{
    QOpenGLFunctions *gl = context()->functions();
    const qreal ratio = devicePixelRatio();
    // Every frame mpv offers is drawn, also the ones that black covers:
    // mpv's core waits for each one (up to 200 ms) before it goes on.
    if (m_render)
        MpvRender::draw(m_render, defaultFramebufferObject(), size() * ratio);
    // mpv leaves its own GL state behind; black and the painter start from the widget's.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    gl->glViewport(0, 0, int(width() * ratio), int(height() * ratio));
    if (!m_render || !m_showsPicture) {
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    if (m_wordsShow || !m_note.text().isEmpty() || m_joinCard.shows(m_nothingPlays)) {
        QPainter painter(this);
        if (m_wordsShow) {
            m_backdrop.paint(painter, size());
            m_words.paint(painter, size(), m_songClock.at(m_wall.elapsed()));
        }
        m_joinCard.paint(painter, size(), m_nothingPlays);
        m_note.paint(painter, size());
    }
    if (m_copyBox.isEmpty())
        return;
    // Due times a fixed step apart: a 25 fps video gives the preview its
    // 10 copies a second, not every third frame's 8.
    const qint64 now = m_copyClock.elapsed();
    if (now < m_copyDueMs)
        return;
    m_copyDueMs += m_copyIntervalMs;
    if (m_copyDueMs <= now)
        m_copyDueMs = now + m_copyIntervalMs;
    takePreviewCopy();
}
