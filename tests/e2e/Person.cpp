/*
 * Drives Cantora by keys and judges the results by two sources: the desktop, for which windows
 * exist, where they are and which is active, and the probe's log, for rows, selection and focus
 * inside them. Steps wait for their effect to show before the next key goes out, since a key goes
 * to whichever window is active. A start resets the state that a later search depends on, so
 * startCantora() or a method that calls it comes first, then waitForPlayer(), then searching and
 * playing.
 */
#include "Person.h"

#include <QJsonObject>
#include <QRect>

#include <cstdio>

namespace {

const QString Player = QStringLiteral("^FrmMain$");
const QString Search = QStringLiteral("^FrmSong$");
const QString Queue = QStringLiteral("^FrmListSong$");

QString focusOf(const QJsonObject &record)
{
    return record.value(QStringLiteral("focus")).toString();
}

} // namespace

// Only a reference to the desktop is kept, so it must outlive this object.
Person::Person(Desktop &desktop, const QString &library, const QString &cantora)
    : m_desktop(desktop)
    , m_library(library)
    , m_program(cantora)
{
}

bool Person::useLayout(const QString &layout)
{
    // Going back to "us" needs an empty table, so that altLetter() falls back to the letter
    // itself.
    m_letterKeys.clear();
    // The Thai (Kedmanee) keys that carry S, P and D on a US keyboard.
    if (layout == QLatin1String("th")) {
        m_letterKeys = {{'s', QStringLiteral("Thai_hohip")},
                        {'p', QStringLiteral("Thai_yoyak")},
                        {'d', QStringLiteral("Thai_kokai")}};
    }
    return m_desktop.setKeyboardLayout(layout);
}

bool Person::altLetter(char letter)
{
    return m_desktop.altKey(m_letterKeys.value(letter, QString(QLatin1Char(letter))));
}

QProcess *Person::startCantora(const QProcessEnvironment &environment, bool newNight)
{
    // findAndQueue() must treat the next search as the first one of this process.
    m_searched = false;
    m_sinceStart.start();
    // A night of its own at each start: a test before it may have left its
    // queue in the library's Night.json.
    const QStringList arguments = newNight ? QStringList{QStringLiteral("--new-night")} : QStringList();
    return m_cantora = m_desktop.start(m_program, arguments, m_library, environment);
}

QString Person::waitForPlayer(WindowId *player)
{
    Desktop &d = m_desktop;
    *player = d.waitForWindow(Player, 30000);
    if (!*player)
        return QStringLiteral("the player window never showed");
    const QRect screen(QPoint(0, 0), d.screenSize());
    // A window can show before it has its final size, so the geometry is polled; it may also be
    // unknown, which the message gives as "?".
    if (!waitUntil([&] { return d.geometry(*player) == screen; }, 10000)) {
        const auto r = d.geometry(*player);
        return QStringLiteral("the player does not cover the screen: it is at %1, %2 x %3")
            .arg(r ? QStringLiteral("%1,%2").arg(r->x()).arg(r->y()) : QStringLiteral("?"))
            .arg(r ? r->width() : 0)
            .arg(r ? r->height() : 0);
    }
    return focusBackOn(*player);
}

QString Person::startPlayer(WindowId *player, const QProcessEnvironment &environment)
{
    startCantora(environment);
    return waitForPlayer(player);
}

QString Person::crashAndRestart(WindowId *player, const QProcessEnvironment &environment)
{
    if (!m_cantora)
        return QStringLiteral("no Cantora to kill");
    m_cantora->kill();
    // The old process must be gone before the new one starts, so that the two never share the
    // library or the screen.
    if (!m_cantora->waitForFinished(10000))
        return QStringLiteral("Cantora outlived SIGKILL");
    startCantora(environment, false);
    return waitForPlayer(player);
}

QString Person::findAndQueue(const ProbeLog &log, const QString &typed, const QString &expected,
                             const QStringList &queueAfter)
{
    Desktop &d = m_desktop;
    if (!altLetter('s'))
        return QStringLiteral("cannot type Alt+S");
    const WindowId search = d.waitForWindow(Search, 10000);
    if (!search)
        return QStringLiteral("Alt+S did not show the search window");
    // Letters typed before the window has the focus would go elsewhere.
    if (!waitUntil([&] { return d.activeWindow() == search; }, 10000))
        return QStringLiteral("the search window never got the focus");
    QJsonObject record;
    if (m_searched) {
        // Tab is counted from the list, so its focus must be in the log before the key goes out;
        // from elsewhere Tab could lead to another widget, and Ctrl+A would not mark the old text.
        const bool kept = waitUntil(
            [&] {
                record = log.last(QStringLiteral("FrmSong"));
                return focusOf(record) == QLatin1String("TListView");
            },
            5000);
        if (!kept)
            return QStringLiteral("the list should have the focus again: %1").arg(Probe::describe(record));
        if (!d.key(QStringLiteral("Tab")) || !d.key(QStringLiteral("ctrl+a")))
            return QStringLiteral("cannot type Tab and Ctrl+A");
    }
    // Set before typing, so a search that fails halfway still counts as done for the next call.
    m_searched = true;
    if (!d.type(typed) || !d.key(QStringLiteral("Return")))
        return QStringLiteral("cannot type \"%1\" and Enter").arg(typed);
    // The log may still hold the state from before Enter; both the row and the focus must match
    // before the second Enter, which acts on the selected row.
    const bool found = waitUntil(
        [&] {
            record = log.last(QStringLiteral("FrmSong"));
            return Probe::selectedRow(record) == expected && focusOf(record) == QLatin1String("TListView");
        },
        5000);
    if (!found) {
        return QStringLiteral("typing \"%1\" and Enter should select \"%2\" and focus the list: %3")
            .arg(typed, expected, Probe::describe(record));
    }
    if (!d.key(QStringLiteral("Return")))
        return QStringLiteral("cannot type Enter");
    if (!d.waitForNoWindow(Search, 5000))
        return QStringLiteral("Enter on the found song did not hide the search window");
    // An empty list means that the queue is not checked, so it cannot be used to expect an empty
    // queue.
    if (queueAfter.isEmpty())
        return {};
    const bool queued = waitUntil(
        [&] {
            record = log.last(QStringLiteral("FrmListSong"));
            return Probe::rows(record) == queueAfter;
        },
        5000);
    if (!queued) {
        return QStringLiteral("the queue should read [%1]: %2")
            .arg(queueAfter.join(QStringLiteral(" | ")), Probe::describe(record));
    }
    return {};
}

QString Person::focusBackOn(WindowId player)
{
    QElapsedTimer clock;
    clock.start();
    const bool back = waitUntil([&] { return m_desktop.activeWindow() == player; }, 10000);
    std::fprintf(stderr, "  the player had the focus after %lld ms\n", static_cast<long long>(clock.elapsed()));
    return back ? QString() : QStringLiteral("the player never got the focus");
}

QString Person::playTheQueue(WindowId player)
{
    const QString wrong = focusBackOn(player);
    if (!wrong.isEmpty())
        return wrong;
    return altLetter('p') ? QString() : QStringLiteral("cannot type Alt+P");
}

QString Person::openQueue()
{
    if (!altLetter('d'))
        return QStringLiteral("cannot type Alt+D");
    const WindowId queue = m_desktop.waitForWindow(Queue, 10000);
    if (!queue)
        return QStringLiteral("Alt+D did not show the queue window");
    return waitUntil([&] { return m_desktop.activeWindow() == queue; }, 10000)
               ? QString()
               : QStringLiteral("the queue window never got the focus");
}

QString Person::pickFromQueue(const ProbeLog &log, int row)
{
    Desktop &d = m_desktop;
    QJsonObject record;
    // Each call also refreshes record, so that the failure message below describes the last state
    // seen.
    auto selected = [&] {
        record = log.last(QStringLiteral("FrmListSong"));
        return Probe::selectedIndex(record);
    };
    int at = selected();
    // At most row + 1 presses, enough to come from no selection: for row 2 the index goes from -1
    // to 0, 1 and 2 in three presses. A row that is already selected needs none.
    for (int press = 0; at != row && press <= row; ++press) {
        if (!d.key(QStringLiteral("Down")))
            return QStringLiteral("cannot type Down");
        const int before = at;
        // Reading the index too early would see the old row and press Down once too often. When
        // nothing moves in time, the loop goes on to its next press, if one is left.
        waitUntil([&] { return (at = selected()) != before; }, 5000);
    }
    if (at != row)
        return QStringLiteral("row %1 of the queue never got selected: %2").arg(row).arg(Probe::describe(record));
    if (!d.key(QStringLiteral("Return")))
        return QStringLiteral("cannot type Enter");
    return d.waitForNoWindow(Queue, 5000) ? QString() : QStringLiteral("Enter did not hide the queue window");
}

QString Person::playFromQueue(const ProbeLog &log, int row)
{
    const QString wrong = openQueue();
    return wrong.isEmpty() ? pickFromQueue(log, row) : wrong;
}
