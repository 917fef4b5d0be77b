#pragma once
// What the benchmark programs share: giving up with a message, the
// process's processor time, the median, and waiting in the event loop.
#include <QString>

#include <functional>
#include <vector>

// Prints "<program>: what" and ends the program with status 1, at once:
// a benchmark that cannot measure reports nothing.
[[noreturn]] void fail(const QString &what);
[[noreturn]] inline void fail(const char *what)
{
    fail(QString::fromUtf8(what));
}

// This process's processor time so far, all threads, in seconds.
double processorSeconds();

// The middle value, or the mean of the two middle ones; -1 when there are none.
double median(std::vector<double> values);

// Runs the event loop, where mpv's events are drained, asking every
// intervalMs until the condition holds; fails after timeoutMs, or when the
// condition throws.
void waitFor(const std::function<bool()> &condition, int timeoutMs, const QString &what, int intervalMs = 10);
