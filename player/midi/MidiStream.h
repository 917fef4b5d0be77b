#pragma once

#include "player/midi/MidiRenderer.h"

#include <atomic>

struct mpv_handle;

// Hands mpv the sound of MIDI songs: a stream protocol under MidiAddress's
// scheme whose bytes are a WAV file, synthesised as mpv reads them. mpv
// then plays it as any song's sound: balance, volume, fades, tempo, the
// audio device and the start watch are the same for it.
namespace MidiStream {

// Once per mpv client, before it opens any file.
void registerOn(mpv_handle *mpv);

// The key and guide melody that a song's sound starts with and takes at
// each seek; the player sets them and then seeks to where the song is.
struct Controls {
    std::atomic<int> transpose{0};
    std::atomic<bool> melodyOn{true};
    // Whether the song opened last has a guide melody to turn off.
    std::atomic<bool> hasMelody{false};

    MidiPlayback playback() const { return {transpose.load(), melodyOn.load()}; }
};
Controls &controls();

// The WAV header of sound of that many frames.
QByteArray wavHeader(qint64 frames);

} // namespace MidiStream
