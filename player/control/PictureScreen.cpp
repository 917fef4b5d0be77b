#include "player/control/PictureScreen.h"

#include "platform/Application.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

namespace {

// Long enough for a screen that comes or goes to settle its size, short
// enough that the picture is back well within two seconds.
constexpr int SettleMs = 300;

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

PictureScreen::PictureScreen(QWidget &window, const QString &memoryFile)
    : QObject(&window)
    , m_window(window)
    , m_memoryFile(memoryFile)
{
    QFile file(memoryFile);
    if (file.open(QIODevice::ReadOnly))
        m_chosen = QString::fromUtf8(file.readLine(256)).trimmed();
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connectHandler(&m_settle, &QTimer::timeout, this, &PictureScreen::screensChanged);
    auto *app = qGuiApp;
    connect(app, &QGuiApplication::screenAdded, this, [this] { m_settle.start(); });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { m_settle.start(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { m_settle.start(); });
}

QScreen *PictureScreen::hostScreen()
{
    return QGuiApplication::primaryScreen();
}

void PictureScreen::next()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *host = hostScreen();
    if (screens.size() < 2 || !host)
        return;
    QScreen *current = m_away ? m_away.data() : host;
    const qsizetype at = screens.indexOf(current);
    QScreen *target = screens[(at + 1) % screens.size()];
    if (target == host) {
        remember(QString());
        comeHome();
    } else {
        remember(target->name());
        placeOn(target);
    }
}

void PictureScreen::restore()
{
    m_shown = true;
    if (!m_chosen.isEmpty())
        m_settle.start();
}

void PictureScreen::screensChanged()
{
    if (!m_shown)
        return;
    QScreen *wanted = m_chosen.isEmpty() ? nullptr : screenNamed(m_chosen);
    if (wanted == hostScreen())
        wanted = nullptr;
    if (wanted && (wanted != m_away || m_window.geometry() != wanted->geometry()))
        placeOn(wanted);
    else if (m_isAway)
        comeHome();
}

void PictureScreen::placeOn(QScreen *screen)
{
    const bool wasAway = m_isAway;
    if (!wasAway)
        m_wasFullScreen = m_window.windowState() & Qt::WindowFullScreen;
    m_away = screen;
    m_isAway = true;
    // The audience sees the picture alone: not even the pointer.
    m_window.setCursor(Qt::BlankCursor);
    // Out of the maximised state first: a window manager keeps a maximised
    // window where it is.
    m_window.setWindowState(Qt::WindowNoState);
    m_window.setGeometry(screen->geometry());
    m_window.setWindowState(Qt::WindowFullScreen);
    emit moved(true);
}

void PictureScreen::comeHome()
{
    m_away = nullptr;
    m_isAway = false;
    m_window.unsetCursor();
    QScreen *host = hostScreen();
    m_window.setWindowState(Qt::WindowNoState);
    if (m_wasFullScreen) {
        m_window.setGeometry(host->geometry());
        m_window.setWindowState(Qt::WindowFullScreen);
    } else {
        m_window.setGeometry(host->availableGeometry());
        m_window.setWindowState(Qt::WindowMaximized);
    }
    emit moved(false);
}

void PictureScreen::remember(const QString &name)
{
    m_chosen = name;
    // A host without a screen of their own leaves no file behind.
    if (name.isEmpty()) {
        QFile::remove(m_memoryFile);
        return;
    }
    QSaveFile file(m_memoryFile);
    // Not remembered is no reason to keep the picture from the screen.
    if (file.open(QIODevice::WriteOnly) && file.write(name.toUtf8() + '\n') > 0)
        file.commit();
}
