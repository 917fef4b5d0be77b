/*
 * Waits run on the calling thread and poll: a pass tests the condition, checks the clock, then
 * serves events and sleeps. Stopping a process begins by asking whether it has ended, so a
 * finished one gets no signal.
 */
#include "Harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace {

bool hasExited(QProcess *process)
{
    // Qt may not have noticed an exit yet; a wait of zero collects it without blocking.
    return process->state() == QProcess::NotRunning || process->waitForFinished(0);
}

} // namespace

bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
}

bool waitForExit(QProcess *process, int timeoutMs)
{
    return hasExited(process) || process->waitForFinished(timeoutMs);
}

void stopProcess(QProcess *process)
{
    if (hasExited(process))
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

QString safeName(QString text)
{
    // A whole run gives one underscore: "Alt+S, Enter" becomes "Alt_S_Enter".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]+"));
    text.replace(unsafe, QStringLiteral("_"));
    return text.left(80);
}

QString e2eBuildDir()
{
    const QString dir = qEnvironmentVariable("CANTORA_E2E_BUILD_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}
