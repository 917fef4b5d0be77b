#pragma once

#include "Desktop.h"
#include "ProbeLog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a person does with Cantora, for every real-display test to share:
// start it, wait for the player, find a song and queue it, wait for the
// focus to come back to the player, play the queue, pick a row of the
// queue. Each step waits for what a person waits for, reading the windows
// through the probe's log, and returns nothing, or what went wrong.
class Person final
{
public:
    // cantora: the program as installed in the library folder.
    Person(Desktop &desktop, const QString &library, const QString &cantora);

    // Switches the keyboard to a layout ("us", "th"); the Alt commands are
    // then typed on the keys that carry their letters on a US keyboard.
    bool useLayout(const QString &layout);
    // Alt held over the key of that letter on the current layout.
    bool altLetter(char letter);

    // Starts Cantora in the library, with a probe's environment or other
    // variables, and starts the clock of msSinceStart().
    // A new night unless told to go on with the one saved.
    QProcess *startCantora(const QProcessEnvironment &environment = {}, bool newNight = true);
    qint64 msSinceStart() const { return m_sinceStart.elapsed(); }
    // Waits until the player window covers the screen and has taken the
    // focus, as a person waits to see it before typing.
    QString waitForPlayer(WindowId *player);
    // Both: starts Cantora and waits for its player.
    QString startPlayer(WindowId *player, const QProcessEnvironment &environment = {});
    // Kills the Cantora started last, as a crash would (SIGKILL), starts it
    // again on the night it saved and waits for its player.
    QString crashAndRestart(WindowId *player, const QProcessEnvironment &environment = {});
    // The Cantora started last.
    QProcess *cantora() const { return m_cantora; }

    // Alt+S, the typed text and Enter select expected; Enter queues it and
    // hides the search window. The first search after the start types into
    // the box; a later one finds the list focused and the old text in the
    // box, so Tab and Ctrl+A come first. When queueAfter is given, the
    // queue window's rows read that.
    QString findAndQueue(const ProbeLog &log, const QString &typed, const QString &expected,
                         const QStringList &queueAfter = {});
    // Alt+F4 is the window manager's key and closes its active window. When
    // an overlay hides, the player becomes that window again only after a
    // moment (up to two seconds seen on a busy machine); a key sent before
    // then goes to no window of ours. So wait for it.
    QString focusBackOn(WindowId player);
    // With the focus back on the player, Alt+P.
    QString playTheQueue(WindowId player);
    // Alt+D: the queue window shows and takes the focus.
    QString openQueue();
    // Down until that row of the open queue is selected, each press once
    // the bar has moved, as a person watches it, then Enter: the queue
    // window hides.
    QString pickFromQueue(const ProbeLog &log, int row);
    // Both: that row of the queue plays.
    QString playFromQueue(const ProbeLog &log, int row);

private:
    Desktop &m_desktop;
    QString m_library;
    QString m_program;
    QHash<char, QString> m_letterKeys; // keysyms that differ from the letter
    QProcess *m_cantora = nullptr;
    QElapsedTimer m_sinceStart;
    bool m_searched = false; // since the start
};
