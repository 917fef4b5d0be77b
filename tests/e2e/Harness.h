#pragma once

#include <QProcess>
#include <QString>

#include <functional>

// Small helpers that every part of the real-display harness uses.

// Waits, polling and serving events, until condition holds; false on timeout.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs = 50);
// Waits for the process to end; false on timeout.
bool waitForExit(QProcess *process, int timeoutMs);
// Asks the process to end, then kills it.
void stopProcess(QProcess *process);
// A file name made from any text, such as a step's description.
QString safeName(QString text);
// The build-tree folder that holds generated media and failure reports.
QString e2eBuildDir();
