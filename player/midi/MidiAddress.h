#pragma once

#include <QString>

// MIDI karaoke songs reach mpv as a stream of our own: mpv cannot play
// MIDI, so Cantora synthesises the sound and hands it over under an address
// of this scheme, with the song's local path in it.
namespace MidiAddress {

inline constexpr char Scheme[] = "cantora-midi";

// A MIDI song's own file (.mid, .midi, .kar) or an NCN song's lyrics or
// cursor (.lyr, .cur), by its suffix in any case.
bool isMidiFile(const QString &path);
// The stream's address for such a file.
QString streamUrl(const QString &path);
// Whether mpv's address names such a stream.
bool isMidi(const QString &url);
// The local path inside a stream's address; empty for any other address.
QString pathOf(const QString &url);

} // namespace MidiAddress
