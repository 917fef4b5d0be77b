// MIDI songs without sound, for a build without FluidSynth (Windows, whose
// sysroot has none yet). No stream protocol is registered, so mpv cannot
// open a MIDI song's address, and the player passes the song over as media
// that does not open. The key and the guide melody are kept all the same.
#include "player/midi/MidiStream.h"

namespace MidiStream {

void registerOn(mpv_handle *) {}

Controls &controls()
{
    static Controls shared;
    return shared;
}

} // namespace MidiStream
