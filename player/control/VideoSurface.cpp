#include "player/control/VideoSurface.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "player/mpv/MpvController.h"
#include "player/mpv/MpvRender.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <mpv/render_gl.h>

#include <utility>

VideoSurface::VideoSurface(const QStringList &options, QWidget *parent)
    : QOpenGLWidget(parent)
    , m_mpv(std::make_unique<MpvController>(options))
{
    // A song without pictures shows black, not the last song's picture.
    // The question goes without waiting: as a song opens, mpv's core waits
    // for this thread to draw.
    connectHandler(m_mpv.get(), &MpvController::fileLoaded, this, [this] {
        m_mpv->requestNumber(Mpv::CurrentVideoTrack, ++m_pictureRequest);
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
    connectHandler(m_mpv.get(), &MpvController::idle, this, [this] {
        // Stopped, or the night's queue has run out: the screen goes black
        // rather than keep the last singer's picture.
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

VideoSurface::~VideoSurface()
{
    // mpv's GL objects go before the handle, and the handle before this widget.
    freeRenderContext();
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
    // The GL context goes away when the widget moves to another window;
    // mpv's GL objects must go first, and initializeGL builds them anew.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoSurface::freeRenderContext,
            Qt::DirectConnection);
}

void VideoSurface::freeRenderContext()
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
    if (m_note.text().isEmpty() && !m_joinCard.shows(m_nothingPlays))
        return;
    QPainter painter(this);
    m_joinCard.paint(painter, size(), m_nothingPlays);
    m_note.paint(painter, size());
}
