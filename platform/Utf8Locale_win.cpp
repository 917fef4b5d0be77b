// The archive names' locale on Windows: the thread keeps the process's own.
//
// What matters is that a name listed here is the name that mpv finds. The
// Windows build of libmpv has no locale of its own for archives (its
// uselocale is an empty stand-in there), so its threads turn names into
// text in the process's locale, which nothing changes: "C". The names are
// listed in that locale too. In it, libarchive gives a name beyond ASCII as
// none at all, or as bytes that are not UTF-8, so both mpv and the listing
// pass such a name over. A UTF-8 locale on this thread alone would list
// names that mpv cannot open; and the C runtime that libarchive and libmpv
// are built against here (msvcrt) has no UTF-8 locale to give the whole
// process either: setlocale(LC_CTYPE, ".UTF-8") fails there.
#include "platform/Utf8Locale.h"

Utf8Locale::Utf8Locale() = default;

Utf8Locale::~Utf8Locale() = default;
