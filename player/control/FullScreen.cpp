#include "player/control/FullScreen.h"

#include <QScreen>
#include <QWidget>

FullScreen::FullScreen(QWidget &widget)
    : m_widget(widget)
{
}

void FullScreen::enter()
{
    QWidget *top = m_widget.window();
    if (!m_on) {
        m_stateBefore = top->windowState() & ~Qt::WindowFullScreen;
        m_geometryBefore = top->geometry();
    }
    m_on = true;
    // Ask the window manager, and size the window ourselves as well, as the
    // windows do when maximised: where no window manager acts on the request,
    // that is what fills the screen. The geometry goes first: setting it
    // drops the full-screen state.
    if (QScreen *screen = top->screen())
        top->setGeometry(screen->geometry());
    top->setWindowState(top->windowState() | Qt::WindowFullScreen);
}

void FullScreen::leave()
{
    if (!m_on)
        return;
    m_on = false;
    QWidget *top = m_widget.window();
    QScreen *screen = top->screen();
    if (screen && (m_stateBefore & Qt::WindowMaximized))
        top->setGeometry(screen->availableGeometry());
    else
        top->setGeometry(m_geometryBefore);
    top->setWindowState(m_stateBefore);
}
