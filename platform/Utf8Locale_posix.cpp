// The UTF-8 locale on POSIX systems: a thread's own locale.
#include "platform/Utf8Locale.h"

#include <locale.h>

namespace {

// Made once and kept: every listing takes it.
locale_t utf8Locale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        // Without C.UTF-8, the user's own, as mpv falls back to.
        return made ? made : newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
    }();
    return locale;
}

} // namespace

Utf8Locale::Utf8Locale()
{
    if (const locale_t locale = utf8Locale())
        m_previous = uselocale(locale);
}

Utf8Locale::~Utf8Locale()
{
    if (m_previous)
        uselocale(static_cast<locale_t>(m_previous));
}
