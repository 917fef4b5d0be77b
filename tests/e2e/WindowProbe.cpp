// A Qt plugin that the real-display tests load into the program under test
// (QT_QPA_GENERIC_PLUGINS) to learn what its windows say: X gives a window's
// title but not the text of a message box. It only watches and writes a log;
// it never touches the program's windows or events. Besides the windows'
// states it logs, as "input" records, what reaches them from the window
// system (activation, focus, keys, close requests) and the end of the event
// loop, which an orderly exit passes and an immediate one never reaches.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QGenericPlugin>
#include <QJsonArray>
#include <QJsonDocument>
#include <QItemSelectionModel>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Writes one JSON object per line, from two sources. The event filter and the application's
// signals give records at the moment something happens; the timer's snapshot() gives "state"
// records only for windows that changed since its last look. Records with "input" carry a window
// title, and those with "event" carry the full description from describe().
class WindowProbe final : public QObject
{
public:
    explicit WindowProbe(const QString &logPath) : m_log(logPath)
    {
        // Appending keeps earlier records when a program is started again with the same log.
        m_log.open(QIODevice::WriteOnly | QIODevice::Append);
        // A filter on the application object sees events for the objects of its thread before they
        // do, so no window has to be known in advance.
        QCoreApplication::instance()->installEventFilter(this);
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            // The window is null when focus leaves the program, and the title is then logged as
            // empty.
            QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
                write(input(QStringLiteral("FocusWindow"), window ? window->title() : QString()));
            });
            QObject::connect(app, &QCoreApplication::aboutToQuit, this,
                             [this] { write(input(QStringLiteral("Quit"), QString())); });
        }
        // Texts can change after a window is shown; look again now and then.
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { snapshot(QStringLiteral("state")); });
        m_timer.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Child widgets get Show and Hide as well; isWindow() keeps only the top-level ones.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->isWindow()) {
                // Written without the comparison in snapshot() and without updating m_last, so the
                // next tick may log the same state again as "state".
                write(describe(widget, event->type() == QEvent::Show ? QStringLiteral("show")
                                                                      : QStringLiteral("hide")));
            }
        }
        logInput(watched, event);
        // Returning true here would swallow the event and change how the program behaves.
        return false;
    }

private:
    static QJsonObject input(const QString &what, const QString &window)
    {
        return QJsonObject{{QStringLiteral("t"), QDateTime::currentMSecsSinceEpoch()},
                           {QStringLiteral("input"), what},
                           {QStringLiteral("window"), window}};
    }

    // Input as the window system hands it to a window: once per event, at
    // the window, before Qt passes it on to a widget.
    void logInput(QObject *watched, QEvent *event)
    {
        // Activation is read at the widget, and its child widgets can receive it too, hence the
        // isWindow() test.
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->isWindow()) {
                write(input(event->type() == QEvent::WindowActivate ? QStringLiteral("WindowActivate")
                                                                    : QStringLiteral("WindowDeactivate"),
                            widget->windowTitle()));
            }
            return;
        }
        // Keys and close requests are taken at the QWindow. Qt sends a key on to the focus widget
        // and, if that ignores it, to its parents, and each of those passes this filter too; the
        // cast drops them, so one press gives one record.
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window)
            return;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto *key = static_cast<const QKeyEvent *>(event);
            QJsonObject o = input(event->type() == QEvent::KeyPress ? QStringLiteral("KeyPress")
                                                                    : QStringLiteral("KeyRelease"),
                                  window->title());
            // toString() uses the portable form by default, such as "Ctrl+S", so the log does not
            // depend on the program's language.
            o.insert(QStringLiteral("key"), QKeySequence(key->keyCombination()).toString());
            // A held key gives repeated presses, which a reader can tell from new ones by this.
            o.insert(QStringLiteral("autoRepeat"), key->isAutoRepeat());
            write(o);
            break;
        }
        case QEvent::Close:
            write(input(QStringLiteral("Close"), window->title()));
            break;
        default:
            break;
        }
    }

    // A field that changes by itself, as "t" does, must also be removed in snapshot(), or each
    // tick would write every window again.
    static QJsonObject describe(QWidget *window, const QString &event)
    {
        QJsonObject o;
        o.insert(QStringLiteral("t"), QDateTime::currentMSecsSinceEpoch());
        o.insert(QStringLiteral("event"), event);
        o.insert(QStringLiteral("title"), window->windowTitle());
        o.insert(QStringLiteral("class"), QString::fromLatin1(window->metaObject()->className()));
        o.insert(QStringLiteral("visible"), window->isVisible());
        // The position includes the window's frame, but the width and height do not.
        o.insert(QStringLiteral("geometry"), QJsonArray{window->x(), window->y(), window->width(), window->height()});
        QJsonArray texts;
        // A message box is asked for its texts directly; other windows give the text of every
        // label below them, hidden ones included.
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            texts.append(box->text());
            if (!box->informativeText().isEmpty())
                texts.append(box->informativeText());
        } else {
            for (QLabel *label : window->findChildren<QLabel *>())
                texts.append(label->text());
        }
        o.insert(QStringLiteral("texts"), texts);

        // What a person reads off the lists, boxes and buttons: the first
        // rows only, so that a large catalogue costs the program nothing.
        QJsonArray views;
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
            const QAbstractItemModel *model = view->model();
            if (!model)
                continue;
            QJsonObject v;
            v.insert(QStringLiteral("name"), view->objectName());
            // Counted under the view's root index, so a view that shows one branch of a model
            // reports that branch and not the model's top level.
            const int rows = model->rowCount(view->rootIndex());
            v.insert(QStringLiteral("count"), rows);
            QJsonArray captions;
            // A list of 5000 rows gives a count of 5000 and 20 captions, taken from the first
            // column.
            for (int r = 0; r < std::min(rows, 20); ++r)
                captions.append(model->index(r, 0, view->rootIndex()).data().toString());
            v.insert(QStringLiteral("rows"), captions);
            // The row number is -1 when no whole row is selected. It can be 20 or more, beyond the
            // captions logged. With several rows selected, only the first one in the selection's
            // own order is given.
            int selected = -1;
            if (const QItemSelectionModel *selection = view->selectionModel()) {
                const QModelIndexList picked = selection->selectedRows();
                if (!picked.isEmpty())
                    selected = picked.first().row();
            }
            v.insert(QStringLiteral("selected"), selected);
            views.append(v);
        }
        o.insert(QStringLiteral("views"), views);
        QJsonArray edits;
        for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
            // An item view's in-place editor sits in the viewport, whose parent is the view. Such
            // an edit is left out, so that only the window's own fields are listed.
            if (!edit->parentWidget() || !qobject_cast<QAbstractItemView *>(edit->parentWidget()->parentWidget()))
                edits.append(edit->text());
        }
        o.insert(QStringLiteral("edits"), edits);
        QJsonArray buttons;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            buttons.append(QJsonObject{{QStringLiteral("text"), button->text()},
                                       {QStringLiteral("enabled"), button->isEnabled()}});
        }
        o.insert(QStringLiteral("buttons"), buttons);
        // The child that holds, or last held, the window's focus.
        QWidget *focus = window->focusWidget();
        o.insert(QStringLiteral("focus"), focus ? QString::fromLatin1(focus->metaObject()->className()) : QString());
        // Each child adds its Qt base classes and then its own name, each once per window. A child
        // of class Foo derived from QPushButton gives QPushButton, QAbstractButton, QWidget,
        // QObject and Foo, so a reader can search for a Qt class without knowing the program's
        // subclasses.
        QSet<QString> seen;
        QJsonArray classes;
        for (QWidget *child : window->findChildren<QWidget *>()) {
            const QString name = QString::fromLatin1(child->metaObject()->className());
            for (const QMetaObject *m = child->metaObject(); m; m = m->superClass()) {
                const QString base = QString::fromLatin1(m->className());
                if (!seen.contains(base) && base.startsWith(QLatin1Char('Q'))) {
                    seen.insert(base);
                    classes.append(base);
                }
            }
            if (!seen.contains(name)) {
                seen.insert(name);
                classes.append(name);
            }
        }
        o.insert(QStringLiteral("classes"), classes);
        return o;
    }

    void snapshot(const QString &event)
    {
        // Without a QApplication there are no widgets to list; the input records are still
        // written.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const QJsonObject o = describe(window, event);
            // The time and the event name are taken out of the compared copy only; the record
            // written keeps them.
            QJsonObject key = o;
            key.remove(QStringLiteral("event"));
            key.remove(QStringLiteral("t"));
            // QJsonObject keeps its keys sorted, so equal states give equal bytes.
            const QByteArray state = QJsonDocument(key).toJson(QJsonDocument::Compact);
            // A window not seen before has an empty entry, which no JSON text equals, so its first
            // look is always written.
            if (m_last.value(window) != state) {
                m_last.insert(window, state);
                write(o);
            }
        }
    }

    void write(const QJsonObject &o)
    {
        // One compact object per line, flushed at once, so that a test can read the log while the
        // program runs and the records survive if it ends abruptly.
        m_log.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        m_log.flush();
    }

    QFile m_log;
    QTimer m_timer;
    // The last state written for each window. The pointers serve as keys only and must not be
    // dereferenced: an entry stays after its window is gone.
    QHash<QWidget *, QByteArray> m_last;
};

} // namespace

class WindowProbePlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowProbe.json")

public:
    // Qt calls this with the plugin's name from the list it was given. A null answer means no
    // probe, so the program runs unwatched for another key or without a log path.
    QObject *create(const QString &key, const QString &) override
    {
        if (key.compare(QLatin1String("cantorawindowprobe"), Qt::CaseInsensitive) != 0)
            return nullptr;
        const QString log = qEnvironmentVariable("CANTORA_E2E_PROBE_LOG");
        if (log.isEmpty())
            return nullptr;
        // Made without a parent; the caller takes it over.
        return new WindowProbe(log);
    }
};

#include "WindowProbe.moc"
