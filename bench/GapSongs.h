#pragma once

#include <QString>

// The songs of the song-change benchmark: 1080p H.264 with AAC in .mp4, each
// one solid colour with a white bar that steps along by one place a frame
// (so that a new frame can be told from a repaint of the last), and one
// tone of its own from start to end.
struct GapSong {
    const char *colour; // for ffmpeg
    int red, green, blue;
    double hz;
};

inline constexpr GapSong GapSongs[] = {
    {"red", 255, 0, 0, 400},      {"lime", 0, 255, 0, 600},     {"blue", 0, 0, 255, 800},
    {"yellow", 255, 255, 0, 1000}, {"magenta", 255, 0, 255, 1200}, {"cyan", 0, 255, 255, 1400},
    {"orange", 255, 128, 0, 1600},
};
inline constexpr int GapSongCount = int(sizeof GapSongs / sizeof GapSongs[0]);
inline constexpr int GapFramesPerSecond = 25;
inline constexpr double GapFrameMs = 1000.0 / GapFramesPerSecond;
inline constexpr double GapSongSeconds = 3;
// The bar's places across the picture; it starts again from the left after the last.
inline constexpr int GapBarPlaces = 60;

// The file of song index in folder.
QString gapSongPath(const QString &folder, int index);
// Makes every song in folder with ffmpeg; an error text, or empty.
QString makeGapSongs(const QString &folder);
