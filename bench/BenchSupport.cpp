#include "BenchSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <sys/resource.h>

void fail(const QString &what)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, qPrintable(what));
    std::fflush(stdout);
    std::_Exit(1);
}

double processorSeconds()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void waitFor(const std::function<bool()> &condition, int timeoutMs, const QString &what, int intervalMs)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(intervalMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        try {
            if (condition())
                loop.quit();
        } catch (const std::exception &error) {
            fail(QString::fromUtf8(error.what()));
        }
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { fail(what + QStringLiteral(" took too long")); });
    poll.start();
    loop.exec();
}
