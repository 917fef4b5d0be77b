#include "GapBaseline.h"

#include <QMetaObject>
#include <QOpenGLContext>

#include <mpv/render_gl.h>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

GapBaseline::GapBaseline() = default;

GapBaseline::~GapBaseline()
{
    makeCurrent();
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
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    MpvController::check(mpv_render_context_create(&m_render, m_mpv.handle(), params));
    mpv_render_context_set_update_callback(m_render, &GapBaseline::onRenderUpdate, this);
}

void GapBaseline::paintGL()
{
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
