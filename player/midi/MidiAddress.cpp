/*
 * Recognises MIDI karaoke files by suffix and converts between their local paths and the stream
 * addresses under which mpv opens them; pathOf undoes streamUrl.
 */
#include "player/midi/MidiAddress.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace MidiAddress {

namespace {

QString prefix()
{
    return QLatin1String(Scheme) + QStringLiteral("://");
}

} // namespace

bool isMidiFile(const QString &path)
{
    static const QStringList suffixes = {QStringLiteral("mid"), QStringLiteral("midi"), QStringLiteral("kar"),
                                         QStringLiteral("lyr"), QStringLiteral("cur")};
    return suffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

QString streamUrl(const QString &path)
{
    // Escaped whole but for "/", so that mpv reads it back as one path.
    return prefix() + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

bool isMidi(const QString &url)
{
    return url.startsWith(prefix());
}

QString pathOf(const QString &url)
{
    // The test also guarantees that the prefix cut off below is really there; what follows is
    // unescaped, so "/a%20b.mid" comes back as "/a b.mid".
    if (!isMidi(url))
        return {};
    return QUrl::fromPercentEncoding(url.mid(prefix().size()).toUtf8());
}

} // namespace MidiAddress
