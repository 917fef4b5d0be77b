#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QScreen;
class QWidget;

// Which screen the player's picture fills: the host's own (the primary
// screen) or another one, such as the room's TV. On another screen the
// player's window fills it with nothing of ours over it and no pointer.
// The chosen screen is remembered by its name in a one-line file; when it
// goes away the picture comes back to the host's screen, and when it comes
// back so does the picture. The song never stops for any of it: the window
// moves, the player in it goes on.
class PictureScreen final : public QObject
{
    Q_OBJECT

public:
    // window: the player's window, which owns it. memoryFile: where the
    // chosen screen's name is kept (missing or empty: the host's screen).
    PictureScreen(QWidget &window, const QString &memoryFile);

    // Whether the picture fills a screen other than the host's.
    bool isAway() const { return m_isAway; }
    // The name of the screen chosen and remembered, or empty for the host's.
    QString chosen() const { return m_chosen; }

    // The picture to the next screen, and from the last back to the
    // host's; with one screen, nothing.
    void next();
    // Once the window shows: the picture to the remembered screen, if it is
    // there.
    void restore();

    // The host's screen, where our other windows go.
    static QScreen *hostScreen();

signals:
    // The picture moved: away on another screen, or home on the host's.
    void moved(bool away);

private:
    void placeOn(QScreen *screen);
    void comeHome();
    void remember(const QString &name);
    void screensChanged();

    QWidget &m_window;
    QString m_memoryFile;
    QString m_chosen;
    QPointer<QScreen> m_away;
    // Set while the window is placed away, also after its screen has gone.
    bool m_isAway = false;
    // Whether the window was full screen on the host's screen before it left.
    bool m_wasFullScreen = false;
    bool m_shown = false;
    // A screen that comes and goes settles its size after Qt names it:
    // the window is placed once the screens have been quiet for a moment.
    QTimer m_settle;
};
