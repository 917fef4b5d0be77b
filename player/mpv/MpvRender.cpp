/*
 * Ties libmpv's OpenGL rendering to Qt: create builds the render context on the controller's
 * handle, and draw then has it paint into a framebuffer of the caller's, with mpv finding its GL
 * functions through whichever QOpenGLContext is current.
 */
#include "player/mpv/MpvRender.h"

#include "player/mpv/MpvController.h"

#include <QOpenGLContext>

#include <mpv/render_gl.h>

namespace MpvRender {

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

mpv_render_context *create(MpvController &mpv, void (*update)(void *), void *context)
{
    mpv_opengl_init_params glInit{&procAddress, nullptr};
    // A writable array, since the parameter's data is a plain void pointer, to which a string
    // literal does not convert.
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *render = nullptr;
    MpvController::check(mpv_render_context_create(&render, mpv.handle(), params));
    // Reached only once check has passed; on failure it throws.
    mpv_render_context_set_update_callback(render, update, context);
    return render;
}

void draw(mpv_render_context *render, unsigned fbo, QSize pixels)
{
    mpv_opengl_fbo target{int(fbo), pixels.width(), pixels.height(), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render, params);
}

} // namespace MpvRender
