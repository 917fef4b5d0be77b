#pragma once

#include <QString>

// The folder of the running program, where the songs' paths start.
QString ProgramFolder();

// The address of the video that a catalogue song path (".\VIDEO\x.avi")
// names below the program folder: a percent-encoded file:// URL, so that
// names holding "#", "%", "?" or spaces reach the player intact. It is
// always a local file: a path that looks like a web address or starts with
// a slash or a drive still names a file below the program folder. ".."
// steps are followed as written (".\VIDEO\..\x" is x in the program
// folder): the catalogue is the user's own file, and the path says so.
QString MediaAddress(const QString &songPath);
