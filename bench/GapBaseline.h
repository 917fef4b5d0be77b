#pragma once

#include "player/mpv/MpvController.h"

#include <QOpenGLWidget>

struct mpv_render_context;

// The baseline of the song-change benchmark: a bare mpv client (the same
// start options as the player's) drawing through the render API into a
// QOpenGLWidget, with nothing of the player component around it. Songs go
// to mpv's own playlist and mpv goes down it by itself.
class GapBaseline final : public QOpenGLWidget
{
public:
    GapBaseline();
    ~GapBaseline() override;

    MpvController &mpv() { return m_mpv; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void onRenderUpdate(void *context);

    MpvController m_mpv{{}};
    mpv_render_context *m_render = nullptr;
};
