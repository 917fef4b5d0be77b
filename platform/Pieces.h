// The loops that both systems' file services share: waiting out another
// program's hold, reading and writing; only the system's call differs.
#pragma once

#include "platform/FileServices.h"
#include "platform/Memory.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <chrono>
#include <thread>

namespace FileServices {

// Reads an open file to its end into bytes. The buffer is sized once from
// the file's size, so that a large file is not copied as it grows; a file
// that grows meanwhile is still read to its end, up to maxSize, past which
// the answer is tooLarge. readPiece(data, room, got) reads at most room
// bytes and answers 0 or the system's error; got is 0 at the end.
template <typename ReadPiece>
SystemError readToEnd(qsizetype fileSize, qsizetype maxSize, SystemError tooLarge, QByteArray &bytes,
                      ReadPiece readPiece)
{
    bytes = QByteArray(fileSize + 1, Qt::Uninitialized);
    // Reading a 100 MiB catalogue into ordinary pages spent ten times longer
    // on the page faults than on copying the bytes.
    Memory::adviseHugePages(bytes.data(), size_t(bytes.size()));
    qsizetype used = 0;
    for (;;) {
        qsizetype got = 0;
        if (const SystemError err = readPiece(bytes.data() + used, bytes.size() - used, got)) {
            bytes.clear();
            return err;
        }
        if (got == 0)
            break;
        used += got;
        if (used > maxSize) {
            bytes.clear();
            return tooLarge;
        }
        if (used == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, maxSize + 1));
    }
    bytes.truncate(used);
    return 0;
}

// Tries attempt again while it answers held (another program holds the
// file), with short pauses for about two seconds; then held stands. The
// clock is read only once the file is found held, so the usual call costs
// nothing more.
template <typename Attempt>
SystemError retryWhileHeld(SystemError held, Attempt attempt)
{
    using namespace std::chrono;
    constexpr auto Wait = seconds(2);
    constexpr auto LongestPause = milliseconds(50);
    steady_clock::time_point deadline;
    auto pause = milliseconds(1);
    for (bool first = true;; first = false) {
        const SystemError err = attempt();
        if (err != held)
            return err;
        const auto now = steady_clock::now();
        if (first)
            deadline = now + Wait;
        else if (now >= deadline)
            return err;
        std::this_thread::sleep_for(pause);
        pause = std::min<milliseconds>(pause * 2, LongestPause);
    }
}

// Writes all the bytes, however many calls the system takes for them.
// writePiece(data, left, written) writes at most left bytes and answers 0 or
// the system's error; a call that writes nothing means the disk is full.
template <typename WritePiece>
SystemError writeInPieces(QByteArrayView bytes, SystemError diskFull, WritePiece writePiece)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        qsizetype written = 0;
        if (const SystemError err = writePiece(data, left, written))
            return err;
        if (written == 0)
            return diskFull;
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace FileServices
