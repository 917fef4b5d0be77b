/*
 * Ties mpv's render context to the widget: it is created once OpenGL is ready, each mpv update
 * becomes a queued repaint, and the destructor frees it with the widget's context current.
 */
#include "GapBaseline.h"

#include "player/mpv/MpvRender.h"

#include <QMetaObject>

#include <mpv/render_gl.h>

GapBaseline::GapBaseline() = default;

GapBaseline::~GapBaseline()
{
    makeCurrent();
    // Freed before m_mpv, which is destroyed after this body.
    if (m_render)
        mpv_render_context_free(m_render);
    doneCurrent();
}

// On mpv's render thread: only hand the work to the GUI thread.
void GapBaseline::onRenderUpdate(void *context)
{
    QMetaObject::invokeMethod(static_cast<GapBaseline *>(context), qOverload<>(&QWidget::update),
                              Qt::QueuedConnection);
}

void GapBaseline::initializeGL()
{
    m_render = MpvRender::create(m_mpv, &GapBaseline::onRenderUpdate, this);
}

void GapBaseline::paintGL()
{
    MpvRender::draw(m_render, defaultFramebufferObject(), size() * devicePixelRatio());
}
