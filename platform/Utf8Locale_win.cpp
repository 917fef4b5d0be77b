// The archive names' locale on Windows: none is needed.
//
// libarchive keeps an entry's name there as wide text, decoded from UTF-8
// when the entry is marked so and from the system's code page when not. The
// listing takes that wide name, and so does our build of libmpv. The C
// runtime's locale, which stays "C" and which msvcrt cannot make UTF-8,
// never takes part.
#include "platform/Utf8Locale.h"

Utf8Locale::Utf8Locale() = default;

Utf8Locale::~Utf8Locale() = default;
