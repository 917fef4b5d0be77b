#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The run-time library's file and folder services that the units use, in Qt
// and standard types only. Paths are in Qt's form, "/" between folders.
//
// A failure comes back as the system's code for it, 0 for none, and the
// caller raises its own error: the same failed open is "Cannot open file"
// to the catalogue's reader and an input/output error to its writer.
namespace FileServices {

// The system's code for a failure (errno on POSIX).
using SystemError = int;

// The system's own text for a failure, in the system's language.
QString systemErrorText(SystemError error);

// Raises EInOutError for a failure; fileName fills the texts that name a file.
[[noreturn]] void raiseInOutError(SystemError error, const QString &fileName);

// The whole file, read in one piece under a shared lock, so that a read
// never ends inside a line that the writer is appending. A pipe in the
// file's place reads as what it holds now instead of waiting for a writer;
// a folder gives the system's failure for reading one.
[[nodiscard]] SystemError readWholeFile(const QString &path, QByteArray &bytes);

// Creates the file, or empties it when it exists.
[[nodiscard]] SystemError createEmptyFile(const QString &path);

// Deletes the file. Not [[nodiscard]]: a caller may not care whether there
// was one.
SystemError deleteFile(const QString &path);

// Appends to a text file that must already exist, as the run-time
// library's append does: opened, cut at the first Ctrl+Z among its last
// 128 bytes, written and closed again on every call.
class TextFileAppender final
{
public:
    explicit TextFileAppender(const QString &path);

    // The bytes go in one write under an exclusive lock, so that a reader
    // never sees part of them; a write that fails part-way is taken back.
    [[nodiscard]] SystemError append(QByteArrayView bytes);

private:
    // In the form the system calls take, made once: a rebuild appends a
    // line for every file.
    QByteArray m_systemPath;
    // The file's size after the last append, so that while nobody else
    // changes the file a single read finds both its end and its tail.
    std::int64_t m_sizeHint = 0;
};

// A folder's identity, whatever link led to it.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity &) const = default;
};

// The entries of one folder, in the order the file system returns them,
// with the folder's own "." and ".." left out. Closed when it goes out of
// scope, however that happens.
class FolderListing final
{
public:
    explicit FolderListing(const QString &path);
    ~FolderListing();
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    bool isOpen() const { return m_handle != nullptr; }
    // False when the system cannot tell.
    bool identity(FolderIdentity &id) const;
    // The next entry's name, and whether it is a folder, following links.
    // False once the listing ends, for whatever reason.
    bool next(QString &name, bool &isFolder);

private:
    QByteArray m_systemPath;
    // The system's listing handle, nullptr when the folder did not open.
    void *m_handle = nullptr;
};

} // namespace FileServices
