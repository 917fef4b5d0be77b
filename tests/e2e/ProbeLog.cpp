/*
 * Reads the probe's log afresh from disk at each query, so callers can poll it while the program
 * is still writing. The parsed lines are filtered by title or by kind, and the functions in Probe
 * take a single record apart. Absent fields and empty records turn into empty texts, empty lists
 * or -1, so a poll needs no special case before the first record arrives.
 */
#include "ProbeLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

QProcessEnvironment ProbeLog::environment() const
{
    // Starts empty: the result holds these three variables and nothing from the test's own
    // environment.
    QProcessEnvironment env;
    // A plugin folder of its own, so that only a program started with this
    // environment ever loads the probe.
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), qEnvironmentVariable("CANTORA_E2E_PROBE_DIR"));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("cantorawindowprobe"));
    env.insert(QStringLiteral("CANTORA_E2E_PROBE_LOG"), m_path);
    return env;
}

QList<QJsonObject> ProbeLog::records() const
{
    QList<QJsonObject> found;
    QFile file(m_path);
    // No file yet reads like an empty log.
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // The text after the last line end is empty, or a line still being written; neither parses
        // as an object, so it is passed over and a later call reads the line whole.
        if (doc.isObject())
            found << doc.object();
    }
    return found;
}

QList<QJsonObject> ProbeLog::records(const QString &title) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &o : records()) {
        if (o.value(QStringLiteral("title")).toString() == title)
            found << o;
    }
    return found;
}

QJsonObject ProbeLog::last(const QString &title) const
{
    const QList<QJsonObject> found = records(title);
    return found.isEmpty() ? QJsonObject() : found.last();
}

QList<QJsonObject> ProbeLog::inputs() const
{
    QList<QJsonObject> found;
    for (const QJsonObject &o : records()) {
        if (o.contains(QStringLiteral("input")))
            found << o;
    }
    return found;
}

namespace Probe {

namespace {

QJsonObject firstView(const QJsonObject &record)
{
    const QJsonArray views = record.value(QStringLiteral("views")).toArray();
    return views.isEmpty() ? QJsonObject() : views.first().toObject();
}

} // namespace

QString texts(const QJsonObject &record)
{
    QStringList lines;
    for (const QJsonValue &v : record.value(QStringLiteral("texts")).toArray())
        lines << v.toString();
    return lines.join(u'\n');
}

QStringList rows(const QJsonObject &record)
{
    QStringList captions;
    for (const QJsonValue &v : firstView(record).value(QStringLiteral("rows")).toArray())
        captions << v.toString();
    return captions;
}

int selectedIndex(const QJsonObject &record)
{
    // A missing view or field gives -1, not the usual 0 of toInt(), which would name the first
    // row.
    return firstView(record).value(QStringLiteral("selected")).toInt(-1);
}

QString selectedRow(const QJsonObject &record)
{
    const int row = selectedIndex(record);
    const QStringList captions = rows(record);
    // Covers -1 as well as an index past the rows logged.
    return row >= 0 && row < captions.size() ? captions.at(row) : QString();
}

QString button(const QJsonObject &record)
{
    const QJsonArray buttons = record.value(QStringLiteral("buttons")).toArray();
    if (buttons.isEmpty())
        return {};
    const QJsonObject b = buttons.first().toObject();
    return b.value(QStringLiteral("text")).toString()
           + (b.value(QStringLiteral("enabled")).toBool() ? QStringLiteral(" (enabled)") : QStringLiteral(" (disabled)"));
}

QString describe(const QJsonObject &record)
{
    // All four texts go into a single arg() call, so a caption that holds "%2" is not taken for a
    // place marker.
    return QStringLiteral("rows [%1], selected \"%2\", focus %3, edit \"%4\"")
        .arg(rows(record).join(QStringLiteral(" | ")), selectedRow(record),
             record.value(QStringLiteral("focus")).toString(),
             record.value(QStringLiteral("edits")).toArray().first().toString());
}

QString describe(const QList<QJsonObject> &inputs)
{
    if (inputs.isEmpty())
        return QStringLiteral("(no input)");
    // Times count from the first entry, so the list must be oldest first: 5000 and 5120 show as +0
    // and +120.
    const qint64 start = inputs.first().value(QStringLiteral("t")).toInteger();
    QStringList lines;
    for (const QJsonObject &o : inputs) {
        lines << QStringLiteral("  +%1 ms %2 %3 %4")
                     .arg(o.value(QStringLiteral("t")).toInteger() - start)
                     .arg(o.value(QStringLiteral("input")).toString(), o.value(QStringLiteral("window")).toString(),
                          o.value(QStringLiteral("key")).toString());
    }
    return lines.join(u'\n');
}

} // namespace Probe
