// A zip archive's listing on arbitrary bytes, through libarchive: it must
// never crash, read out of bounds or loop, and what it lists must keep its
// promises, as must the pairing that reads the listing.
#include "Require.h"
#include "player/media/KaraokePair.h"
#include "player/media/ZipListing.h"

#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool listed(const QList<ZipEntry> &entries, const QString &name)
{
    for (const ZipEntry &entry : entries) {
        if (entry.name == name)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<ZipEntry> entries = ZipListing::entries(bytes);
    require(entries.size() <= ZipListing::MaxEntries);
    for (const ZipEntry &entry : entries) {
        // A name mpv can be told: not empty, and back to the same text.
        require(!entry.name.isEmpty());
        require(QString::fromUtf8(entry.name.toUtf8()) == entry.name);
        require(entry.size >= -1);
    }

    // A pair is two of the listed entries, each within its bound.
    const KaraokePair::ZipPair pair = KaraokePair::zipPair(entries);
    require(pair.graphics.isEmpty() == pair.sound.isEmpty());
    if (!pair.graphics.isEmpty()) {
        require(listed(entries, pair.graphics) && listed(entries, pair.sound));
        require(pair.graphics != pair.sound);
    }
    return 0;
}
