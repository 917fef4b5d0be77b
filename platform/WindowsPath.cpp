/*
 * Turns Qt paths into the zero-terminated UTF-16 that wide system calls take, and UTF-16 names
 * back into UTF-8. of() first makes every separator a slash, which the tests in absolute() rely
 * on, then resolves, cleans and prefixes the path. length() holds only for arrays laid out as of()
 * builds them.
 */
#include "platform/WindowsPath.h"

#include <QDir>

#include <windows.h>

namespace WindowsPath {

namespace {

bool startsWithDrive(const QString &path)
{
    return path.size() >= 3 && path[1] == u':' && path[2] == u'/' && path[0].isLetter();
}

// The path from the root, in Qt's form. Only a path on the current drive
// ("/VIDEO") or relative to a drive's own current folder ("D:VIDEO") needs
// the system; none of the programs' own paths is either.
QString absolute(const QString &path)
{
    if (startsWithDrive(path) || path.startsWith(u"//"))
        return path;
    if (!path.startsWith(u'/') && !(path.size() >= 2 && path[1] == u':'))
        return QDir::currentPath() + u'/' + path;
    const auto *relative = reinterpret_cast<const wchar_t *>(path.utf16());
    // Without a buffer the call returns the size with the closing zero; the second call returns
    // the length without it. So used < size means success, and anything else leaves an empty text.
    const DWORD size = ::GetFullPathNameW(relative, 0, nullptr, nullptr);
    if (size == 0)
        return path;
    QString full(qsizetype(size), Qt::Uninitialized);
    const DWORD used = ::GetFullPathNameW(relative, size, reinterpret_cast<wchar_t *>(full.data()), nullptr);
    full.truncate(qsizetype(used < size ? used : 0));
    return QDir::fromNativeSeparators(full);
}

void appendUnit(QByteArray &to, char16_t unit)
{
    to.append(reinterpret_cast<const char *>(&unit), qsizetype(sizeof unit));
}

} // namespace

QByteArray of(const QString &path)
{
    QString full = QDir::fromNativeSeparators(path);
    QString prefix;
    // The system's own forms ("\\?\", "\\.\") are taken as they are.
    if (full.startsWith(u"//?/") || full.startsWith(u"//./")) {
        // No cleaning here: "." and ".." stay in such a path.
        full = QDir::toNativeSeparators(full);
    } else {
        full = QDir::toNativeSeparators(QDir::cleanPath(absolute(full)));
        // "\\server\share" becomes "\\?\UNC\server\share": the prefix replaces the two leading
        // backslashes.
        if (full.startsWith(u"\\\\")) {
            full.remove(0, 2);
            prefix = QStringLiteral("\\\\?\\UNC\\");
        } else {
            prefix = QStringLiteral("\\\\?\\");
        }
    }
    QByteArray units;
    units.reserve((prefix.size() + full.size() + 1) * 2);
    units.append(reinterpret_cast<const char *>(prefix.utf16()), prefix.size() * 2);
    units.append(reinterpret_cast<const char *>(full.utf16()), full.size() * 2);
    appendUnit(units, 0);
    return units;
}

qsizetype length(const QByteArray &path)
{
    // Two bytes a unit: 18 bytes are 9 units, 8 without the zero.
    return path.size() / 2 - 1;
}

void appendUtf8(QByteArray &to, const wchar_t *units, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        char32_t c = char16_t(units[i]);
        // A pair makes one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, four
        // bytes. A lone surrogate stays as it is and takes the three-byte branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char16_t(units[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            to.append(char(c));
        } else if (c < 0x800) {
            to.append(char(0xC0 | (c >> 6)));
            to.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            to.append(char(0xE0 | (c >> 12)));
            to.append(char(0x80 | ((c >> 6) & 0x3F)));
            to.append(char(0x80 | (c & 0x3F)));
        } else {
            to.append(char(0xF0 | (c >> 18)));
            to.append(char(0x80 | ((c >> 12) & 0x3F)));
            to.append(char(0x80 | ((c >> 6) & 0x3F)));
            to.append(char(0x80 | (c & 0x3F)));
        }
    }
}

} // namespace WindowsPath
