#pragma once

#include "TestSupport.h"

#include <QByteArray>

class TWindowsMediaPlayer;

// Cantora's five windows, built by the program's own start sequence over a
// catalogue in a fresh current folder; the player draws nothing and plays
// no sound. Message boxes (a create handler's error included) are answered
// and kept in boxes. The windows go again with the fixture.
class Program final
{
public:
    explicit Program(const QByteArray &catalogue);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    TWindowsMediaPlayer *player() const;

    TemporaryCurrentDir dir;
    MessageBoxWatcher boxes;
};
