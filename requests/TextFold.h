#pragma once

#include <QByteArray>
#include <QStringView>

namespace Requests {

// A song's name or a typed word as the guests' search compares them, in
// UTF-8: letter case folded, and the accents of Latin, Greek and Cyrillic
// letters dropped, so that "é" and "e" meet. Marks of other scripts stay:
// Thai writes its vowels and tones as combining marks, and without them
// different words would meet.
QByteArray foldForSearch(QStringView text);

} // namespace Requests
