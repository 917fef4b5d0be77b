#pragma once

// Ends this program at once with code: no destructors, no handlers at exit,
// and, on Windows, no library's own detach code either. Those would run
// while mpv's and Qt's threads are stopped wherever they stood.
[[noreturn]] void endProgramNow(int code);
