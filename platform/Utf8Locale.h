#pragma once

// While it lives, the C library on this thread takes text as UTF-8, whatever
// the user's locale. On POSIX systems libarchive turns an entry's name into
// wide text through that locale: mpv reads archives in UTF-8 so, and a name
// listed another way would not be the name that mpv finds. The locale of the
// other threads stays as it is. On Windows no locale takes part
// (Utf8Locale_win.cpp says why).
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
