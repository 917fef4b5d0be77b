// The night's file with arbitrary bytes: nothing crashes or hangs; a night
// that is read is within its bounds, comes back from its own bytes the
// same, and its songs that come back are none started, each with its
// phone's secret.
#include "Require.h"
#include "requests/NightFile.h"

#include <cstddef>
#include <cstdint>

using namespace Requests;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Night> night =
        NightFile::fromBytes(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!night)
        return 0;
    require(int(night->songs.size()) <= NightFile::MostSongs);
    require(night->lastStarted >= -1 && night->lastStarted < int(night->songs.size()));
    require(!night->playing || night->lastStarted >= 0);
    require(!night->key.isEmpty());
    const std::optional<Night> again = NightFile::fromBytes(NightFile::toBytes(*night));
    require(again.has_value() && *again == *night);
    for (const NightSong &song : NightFile::comingBack(*night)) {
        require(!song.started);
        require(song.request <= night->lastRequest);
        require(song.phone == 0 || !song.secret.isEmpty());
    }
    return 0;
}
