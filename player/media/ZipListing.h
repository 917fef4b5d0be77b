#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

// One file inside a zip archive, as its headers describe it.
struct ZipEntry {
    // The entry's path inside the archive, as mpv's archive:// names it.
    QString name;
    // Its size unpacked, in bytes; -1 where the archive does not say.
    qint64 size = -1;

    bool operator==(const ZipEntry &) const = default;
};

// The files of a zip archive, read through libarchive, the library that
// mpv's archive:// opens them with, so what is listed is what mpv finds.
// Only the headers are read: nothing is unpacked. Folders are left out, and
// so are names that are not UTF-8 (mpv could not be told them). An archive
// that libarchive cannot read to its end, or that holds more than
// MaxEntries files, lists as none.
namespace ZipListing {

// A song's archive holds its pair and perhaps a note or a cover.
inline constexpr int MaxEntries = 64;

QList<ZipEntry> entries(QByteArrayView bytes);
// An archive that cannot be opened lists as none.
QList<ZipEntry> entries(const QString &path);

} // namespace ZipListing
