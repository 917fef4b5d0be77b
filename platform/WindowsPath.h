#pragma once

#include <QByteArray>
#include <QString>

// Paths and names as the Win32 wide calls take and give them.
namespace WindowsPath {

// The longest path that the system takes, in UTF-16 units with the closing
// zero, in the long form.
inline constexpr qsizetype Longest = 32767;

// The path in the system's long form, as UTF-16 units with their closing
// zero, in a byte array's bytes: absolute, with backslashes, and "\\?\"
// before it ("\\?\UNC\" for a share). The long form reaches past MAX_PATH
// (260 units) to Longest, and takes each name as it is: a trailing dot or
// blank, or a device's name such as CON, names a file like any other, as
// the folder listing gives it. A relative path is taken from the current
// folder; "." and ".." are resolved by name, as Windows does.
QByteArray of(const QString &path);

// The units of a path from of(), without the closing zero.
qsizetype length(const QByteArray &path);

// Appends the UTF-16 units as UTF-8. A surrogate without its pair, which a
// Windows name may hold, keeps its own three bytes, which are not UTF-8:
// the caller judges the name.
void appendUtf8(QByteArray &to, const wchar_t *units, qsizetype count);

} // namespace WindowsPath
