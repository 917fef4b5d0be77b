#pragma once

// While it lives, the C library on this thread takes text as UTF-8, whatever
// the user's locale. libarchive turns an entry's name into UTF-8 through
// that text: mpv reads archives so, and a name listed another way would not
// be the name that mpv finds. The locale of the other threads stays as it
// is. On Windows, where libarchive gives the names as UTF-8 without it, the
// thread keeps its own (Utf8Locale_win.cpp).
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
