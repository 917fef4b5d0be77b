#pragma once

#include <QSize>

class MpvController;
struct mpv_render_context;

// libmpv's OpenGL render API on the GL context that Qt has made current.
namespace MpvRender {

// mpv's render context for mpv's client; update is called on mpv's render
// thread whenever a new frame is ready, with context as its argument.
mpv_render_context *create(MpvController &mpv, void (*update)(void *), void *context);

// Draws mpv's current frame into the framebuffer fbo, of pixels in size,
// upside down as Qt's framebuffers are.
void draw(mpv_render_context *render, unsigned fbo, QSize pixels);

} // namespace MpvRender
