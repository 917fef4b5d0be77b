#include "CatalogueSyscalls.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

CatalogueSyscalls countCatalogueSyscalls(const std::string &rebuildTool, const std::string &folder,
                                         const std::string &traceFile)
{
    CatalogueSyscalls counted;
    const QString trace = QFile::decodeName(QByteArray::fromStdString(traceFile));
    QProcess strace;
    strace.setWorkingDirectory(QFile::decodeName(QByteArray::fromStdString(folder)));
    // -y names each descriptor's file, so that a write is known by where it
    // goes; -qq leaves out the notes on processes that end.
    strace.start(QStringLiteral("strace"), {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-qq"),
                                            QStringLiteral("-o"), trace,
                                            QFile::decodeName(QByteArray::fromStdString(rebuildTool))});
    if (!strace.waitForStarted()) {
        counted.reason = "strace did not start (scripts/setup.sh installs it)";
        return counted;
    }
    strace.waitForFinished(-1);
    if (strace.exitStatus() != QProcess::NormalExit || strace.exitCode() != 0) {
        counted.reason = "the rebuild under strace failed: " + strace.readAllStandardError().trimmed().toStdString();
        return counted;
    }
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly)) {
        counted.reason = "strace wrote no trace";
        return counted;
    }
    // "1234  write(4</lib/Songs.list.new>, ...) = 1048576": the process,
    // the call, its arguments. A call that another thread's call cut in two
    // is counted where it starts, not where it resumes.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.contains("Songs.list") || line.contains(" resumed>"))
            continue;
        const qsizetype call = line.indexOf(' ');
        const qsizetype open = line.indexOf('(');
        if (call < 0 || open < call)
            continue;
        ++counted.calls[line.mid(call, open - call).trimmed().toStdString()];
        ++counted.total;
    }
    return counted;
}
