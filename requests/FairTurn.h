#pragma once

#include <QString>
#include <QStringList>

namespace Requests {

// Where a new song goes among the songs waiting to be sung. They play in
// rounds: a song joins the first round in which its singer has no song yet,
// after the songs already in that round. The songs queued at the keyboard
// are one more singer, the empty one, so that a night run from the keyboard
// alone appends as it always has. Singers are the same whatever the letter
// case and spacing of their names.
class FairTurn final
{
public:
    // The most songs a guest may have waiting; the keyboard has no limit.
    static constexpr int MostWaiting = 3;

    // The position (0 to waiting.size()) among the waiting songs, given by
    // their singers in the order they will play; -1 when the singer already
    // has MostWaiting songs waiting.
    static int place(const QStringList &waiting, const QString &singer);
    // The form in which two names of one singer are equal.
    static QString singerKey(const QString &singer);
};

} // namespace Requests
