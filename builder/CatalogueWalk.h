#pragma once

#include "builder/LeftOutReport.h"
#include "platform/FileServices.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <functional>
#include <unordered_set>

// The rebuild's walk: a catalogue line for every file in a folder and, depth
// first, in every folder below it, in the order the file system lists them,
// each handed to the line sink as its bytes, line end included. It follows
// links to folders, but enters each folder once per rebuild, known by its
// device and inode: link loops, and lattices of links that reach the same
// folders along ever new paths, would otherwise never end. A file or folder
// whose name the catalogue cannot hold is left out, a folder with all it
// holds, and noted for the person to rename.
class CatalogueWalk final
{
public:
    // Receives each line; the bytes are valid only during the call.
    using LineSink = std::function<void(QByteArrayView line)>;

    // Forgets the folders and names of an earlier rebuild; the lines of
    // this one go to the sink.
    void restart(LineSink sink);
    // Lets the sink go once the rebuild is over; the report stays.
    void stop() { m_sink = nullptr; }
    // Walks the folder P, a path as the catalogue gives it (".\VIDEO"),
    // into the sink of the rebuild under way.
    void scan(const QString &P);
    const LeftOutReport &leftOut() const { return m_leftOut; }

private:
    struct IdentityHash {
        std::size_t operator()(const FileServices::FolderIdentity &id) const noexcept;
    };

    LineSink m_sink;
    std::unordered_set<FileServices::FolderIdentity, IdentityHash> m_entered;
    LeftOutReport m_leftOut;
};
