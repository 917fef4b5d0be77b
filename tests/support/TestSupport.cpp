/*
 * Gives tests a way past modal boxes, a scratch current folder and hand-made key events. The
 * watcher polls by timer, which a box's own event loop keeps running while the test's code waits
 * in it. The folder is entered on construction and left on destruction.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

MessageBoxWatcher::MessageBoxWatcher()
{
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxWatcher::poll);
    m_timer.start(5);
}

void MessageBoxWatcher::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return;
    // Everything is noted before accept() closes the box, so the next poll does not record it
    // again.
    texts << box->text();
    titles << box->windowTitle();
    // What the label does with the text: Qt's own test for automatic text.
    const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const Qt::TextFormat format = label ? label->textFormat() : box->textFormat();
    asMarkup << (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(box->text())));
    box->accept();
}

TemporaryCurrentDir::TemporaryCurrentDir()
    : m_previous(QDir::currentPath())
{
    QTemporaryDir dir;
    // The local QTemporaryDir ends with this constructor and would take the folder along; our
    // destructor removes it instead.
    dir.setAutoRemove(false);
    m_path = dir.path();
    QDir::setCurrent(m_path);
}

TemporaryCurrentDir::~TemporaryCurrentDir()
{
    // Leave first: Windows will not remove a process's current folder.
    QDir::setCurrent(m_previous);
    QDir(m_path).removeRecursively();
}

void TemporaryCurrentDir::write(const QString &relative, const QByteArray &bytes) const
{
    const QString path = m_path + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray TemporaryCurrentDir::read(const QString &relative) const
{
    QFile file(m_path + u'/' + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void sendKey(QWidget *to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat,
             quint32 physicalKey, const QString &text)
{
#ifdef Q_OS_WIN
    // Windows takes the key as the native virtual key, the other branch as the native scan code.
    QKeyEvent event(type, key, modifiers, 0, physicalKey, 0, text, autoRepeat);
#else
    QKeyEvent event(type, key, modifiers, physicalKey, 0, 0, text, autoRepeat);
#endif
    QApplication::sendEvent(to, &event);
}
