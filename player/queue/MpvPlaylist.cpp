#include "player/queue/MpvPlaylist.h"

#include "player/media/KaraokePair.h"
#include "player/mpv/MpvController.h"

MpvPlaylist::MpvPlaylist(MpvController &mpv)
    : m_mpv(mpv)
{
}

void MpvPlaylist::append(const QString &url)
{
    const KaraokePair::Media media = KaraokePair::media(url);
    MpvFileOptions options;
    // "-append" adds one file: the list form would split the name at ":".
    if (!media.soundUrl.isEmpty())
        options.append({QStringLiteral("audio-files-append"), media.soundUrl});
    // mpv reads it as nothing but an archive, and follows no archive's
    // entries (access-references=no): it fails at once, as bad media does,
    // and playback goes on to the next entry.
    if (media.archiveWithoutPair)
        options.append({QStringLiteral("demuxer"), QStringLiteral("libarchive")});
    // "append" never starts playback, even from idle ("append-play" would).
    m_mpv.command({QStringLiteral("loadfile"), media.url, QStringLiteral("append")}, options);
}

void MpvPlaylist::move(int from, int to)
{
    // mpv puts the entry before the one that is at "to" now.
    m_mpv.command({QStringLiteral("playlist-move"), QString::number(from), QString::number(to)});
}

void MpvPlaylist::play(int entry)
{
    // Leaving its idle state, mpv was seen to start at its first entry
    // whatever the command named, unless told where to start.
    m_mpv.set(Mpv::PlaylistStart, entry);
    m_mpv.command({QStringLiteral("playlist-play-index"), QString::number(entry)});
}

void MpvPlaylist::step(int by)
{
    m_mpv.command({by < 0 ? QStringLiteral("playlist-prev") : QStringLiteral("playlist-next")});
}

void MpvPlaylist::remove(int entry)
{
    m_mpv.command({QStringLiteral("playlist-remove"), QString::number(entry)});
}

int MpvPlaylist::current() const
{
    return int(m_mpv.get(Mpv::PlaylistPos, -1));
}

int MpvPlaylist::opening() const
{
    return int(m_mpv.get(Mpv::PlaylistPlayingPos, -1));
}
