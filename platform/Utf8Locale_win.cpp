// The archive names' locale on Windows: the thread keeps the process's own.
//
// What matters is that a name listed here is the name that mpv finds. The
// Windows build of libmpv has no locale of its own for archives (its
// uselocale is an empty stand-in there), so it takes names in the process's
// locale, which nothing changes: "C". The listing takes them in that locale
// too. The C runtime that libarchive and libmpv are built against here
// (msvcrt) has no UTF-8 locale to give in any case: setlocale(LC_CTYPE,
// ".UTF-8") fails there.
#include "platform/Utf8Locale.h"

Utf8Locale::Utf8Locale() = default;

Utf8Locale::~Utf8Locale() = default;
