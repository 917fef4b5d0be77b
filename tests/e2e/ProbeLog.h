#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The log of the window probe: a Qt plugin loaded into a program started
// with environment() that logs its top-level windows (title, class, shown
// or not, label and message texts, list rows, buttons, focus, widget
// classes) as JSON lines, and the input that reaches them. It only watches;
// the program behaves as it would without it.
class ProbeLog final
{
public:
    explicit ProbeLog(const QString &path) : m_path(path) {}
    QString path() const { return m_path; }

    // Loads the probe into a program started with it, writing to this log.
    QProcessEnvironment environment() const;

    QList<QJsonObject> records() const;
    // The records of the windows with this title, newest last.
    QList<QJsonObject> records(const QString &title) const;
    // The newest of them, or an empty object.
    QJsonObject last(const QString &title) const;
    // What reached the windows, oldest first: "input" is WindowActivate,
    // WindowDeactivate, FocusWindow, KeyPress, KeyRelease, Close or Quit (the
    // event loop ended), "window" the window's title, "t" the time in ms
    // since the epoch, and "key" the key of a key event.
    QList<QJsonObject> inputs() const;

private:
    QString m_path;
};

// What one record says.
namespace Probe {

// The label and message texts, one a line.
QString texts(const QJsonObject &record);
// The captions of the first list's rows, and of its selected row.
QStringList rows(const QJsonObject &record);
QString selectedRow(const QJsonObject &record);
// The selected row's number, or -1.
int selectedIndex(const QJsonObject &record);
// The first button's caption, with "(enabled)" or "(disabled)".
QString button(const QJsonObject &record);
// The rows, selection, focus and edit text, for failure messages.
QString describe(const QJsonObject &record);
// The inputs, one a line with its time after the first, for failure messages.
QString describe(const QList<QJsonObject> &inputs);

} // namespace Probe
