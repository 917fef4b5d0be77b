#include "player/media/ZipListing.h"

#include "platform/Utf8Locale.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdio>
#include <memory>

namespace ZipListing {

namespace {

struct ArchiveDeleter {
    void operator()(archive *reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ArchiveDeleter>;

// The zip reader that starts from the central directory at the end: it
// reads each header without unpacking what lies before it, and a damaged
// archive without a directory lists as none. (The streaming reader would
// unpack an entry just to find where the next one starts.)
Reader zipReader()
{
    Reader reader(archive_read_new());
    if (reader)
        archive_read_support_format_zip_seekable(reader.get());
    return reader;
}

// The name as text, or none where it holds no Unicode text: glibc turns
// byte runs that UTF-8 forbids (beyond U+10FFFF, or a half of a UTF-16
// pair) into wide characters all the same, which Qt cannot hold.
QString unicodeName(const wchar_t *wide)
{
    if constexpr (sizeof(wchar_t) == 4) {
        for (const wchar_t *c = wide; *c; ++c) {
            const char32_t code = char32_t(*c);
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return {};
        }
    }
    const QString name = QString::fromWCharArray(wide);
    return QStringView(name).isValidUtf16() ? name : QString();
}

// The regular files of an opened archive, up to the bound.
QList<ZipEntry> list(archive *reader)
{
    const Utf8Locale names;
    QList<ZipEntry> found;
    int entries = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            return found;
        if (status < ARCHIVE_WARN || ++entries > MaxEntries)
            return {};
        // The name as mpv takes it: a name marked UTF-8 as it is; any other
        // as its bytes, which must then be UTF-8 too, or on Windows as text
        // of the system's code page. libarchive gives no wide name where
        // that fails.
        const wchar_t *wide = archive_entry_pathname_w(entry);
        if (archive_entry_filetype(entry) == AE_IFREG && wide) {
            const QString name = unicodeName(wide);
            const qint64 size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
            if (!name.isEmpty())
                found.append(ZipEntry{name, size});
        }
        // The seekable reader only marks the data as passed; it reads none.
        if (archive_read_data_skip(reader) < ARCHIVE_WARN)
            return {};
    }
}

// libarchive reads the file through Qt, which opens any name on any system.
struct FileSource {
    QFile file;
    std::array<char, 64 * 1024> block;
};

la_ssize_t readBlock(archive *, void *data, const void **buffer)
{
    auto *source = static_cast<FileSource *>(data);
    *buffer = source->block.data();
    return la_ssize_t(source->file.read(source->block.data(), qint64(source->block.size())));
}

la_int64_t seekTo(archive *, void *data, la_int64_t offset, int whence)
{
    auto *source = static_cast<FileSource *>(data);
    qint64 to = offset;
    if (whence == SEEK_CUR)
        to += source->file.pos();
    else if (whence == SEEK_END)
        to += source->file.size();
    if (to < 0 || !source->file.seek(to))
        return ARCHIVE_FATAL;
    return to;
}

la_int64_t skipOver(archive *reader, void *data, la_int64_t request)
{
    auto *source = static_cast<FileSource *>(data);
    const qint64 from = source->file.pos();
    const la_int64_t to = seekTo(reader, data, request, SEEK_CUR);
    return to < 0 ? 0 : to - from;
}

} // namespace

QList<ZipEntry> entries(QByteArrayView bytes)
{
    const Reader reader = zipReader();
    if (!reader || archive_read_open_memory(reader.get(), bytes.data(), size_t(bytes.size())) != ARCHIVE_OK)
        return {};
    return list(reader.get());
}

QList<ZipEntry> entries(const QString &path)
{
    const auto source = std::make_unique<FileSource>();
    source->file.setFileName(path);
    const Reader reader = zipReader();
    if (!reader || !source->file.open(QIODevice::ReadOnly))
        return {};
    archive_read_set_read_callback(reader.get(), &readBlock);
    archive_read_set_seek_callback(reader.get(), &seekTo);
    archive_read_set_skip_callback(reader.get(), &skipOver);
    archive_read_set_callback_data(reader.get(), source.get());
    if (archive_read_open1(reader.get()) != ARCHIVE_OK)
        return {};
    return list(reader.get());
}

} // namespace ZipListing
