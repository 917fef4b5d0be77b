// The archive names' locale on Windows: none is needed.
//
// libarchive keeps an entry's name wide on Windows and gives it as UTF-8
// (archive_entry_pathname_utf8) whatever the locale; the libmpv built here
// takes the names the same way (scripts/windows/sysroot.sh says why). The C
// runtime that both are built against (msvcrt) has no UTF-8 locale to set
// in any case: setlocale(LC_CTYPE, ".UTF-8") fails there.
#include "platform/Utf8Locale.h"

Utf8Locale::Utf8Locale() = default;

Utf8Locale::~Utf8Locale() = default;
