// What BlockFileWriter does alike on every system; its system calls sit in
// each system's file services.
#include "platform/FileServices.h"

namespace FileServices {

namespace {

// What BlockFileWriter gathers before a write: a catalogue of 100,000 songs
// goes in a dozen.
constexpr qsizetype BlockSize = qsizetype(1) << 20;

} // namespace

SystemError BlockFileWriter::write(QByteArrayView bytes)
{
    if (m_block.size() + bytes.size() > BlockSize) {
        if (const SystemError err = writeAll(m_block))
            return err;
        m_block.resize(0);
    }
    // Bytes that fill a block by themselves are not copied first.
    if (bytes.size() >= BlockSize)
        return writeAll(bytes);
    if (m_block.capacity() < BlockSize)
        m_block.reserve(BlockSize);
    m_block.append(bytes);
    return 0;
}

SystemError BlockFileWriter::finish()
{
    if (const SystemError err = writeAll(m_block))
        return err;
    m_block.resize(0);
    return flush();
}

} // namespace FileServices
