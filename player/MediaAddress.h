#pragma once

#include <QString>

// The folder of the running program, where the songs' paths start.
QString ProgramFolder();

// The address of the video that a catalogue song path (".\VIDEO\x.avi")
// names below the program folder: a percent-encoded file:// URL, so that
// names holding "#", "%", "?" or spaces reach the player intact.
QString MediaAddress(const QString &songPath);
