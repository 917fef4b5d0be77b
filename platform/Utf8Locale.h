#pragma once

// While it lives, the C library on this thread takes text as UTF-8, whatever
// the user's locale. libarchive turns an entry's name into UTF-8 through
// that text: mpv reads archives so, and a name listed another way would not
// be the name that mpv finds. The locale of the other threads stays as it
// is. On Windows, where mpv reads archives in the process's own locale, the
// thread keeps that one (Utf8Locale_win.cpp says why).
class Utf8Locale final
{
public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

private:
    void *m_previous = nullptr;
};
