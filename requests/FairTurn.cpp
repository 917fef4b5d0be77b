#include "requests/FairTurn.h"

#include <QHash>

namespace Requests {

QString FairTurn::singerKey(const QString &singer)
{
    return singer.simplified().toCaseFolded();
}

int FairTurn::place(const QStringList &waiting, const QString &singer)
{
    const QString key = singerKey(singer);
    // Each waiting song's round: how many songs of its singer come before it.
    QHash<QString, int> songsOf;
    std::vector<int> rounds;
    rounds.reserve(size_t(waiting.size()));
    for (const QString &other : waiting)
        rounds.push_back(songsOf[singerKey(other)]++);
    const int round = songsOf.value(key);
    if (!key.isEmpty() && round >= MostWaiting)
        return -1;
    // After the last song of that round or an earlier one.
    for (qsizetype i = waiting.size(); i > 0; --i) {
        if (rounds[size_t(i - 1)] <= round)
            return int(i);
    }
    return 0;
}

} // namespace Requests
