#include "platform/TForm.h"

#include "platform/Application.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

// Owned windows are dialogs to the window system with the owner as their
// transient parent (X11 marks dialogs only), which keeps them off the task
// bar; the first window has no owner and carries the program's entry. They
// are not the owner's Qt children: a video surface must live in its own
// window alone, or it is bound to the owner's and draws nothing.
// The windows in the order they were last activated, the latest last.
static std::vector<QPointer<TForm>> activationOrder;

static Qt::WindowFlags ownedWindowType(const QWidget *owner)
{
    return owner ? Qt::Dialog : Qt::Window;
}

TForm::TForm(QWidget *owner)
    : QWidget(nullptr, ownedWindowType(owner))
    , m_owner(owner)
{
}

TForm::~TForm()
{
    if (Application())
        Application()->formDestroyed(this);
}

void TForm::Show()
{
    if (m_maximised) {
        // Also size it ourselves, where no window manager acts on the request.
        setGeometry(screen()->availableGeometry());
        showMaximized();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void TForm::setStyle(int style)
{
    Qt::WindowFlags flags = ownedWindowType(m_owner);
    if (style & Borderless)
        flags |= Qt::FramelessWindowHint;
    if (style & StayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    m_maximised = style & Maximised;
}

void TForm::setTransparentColor(const QColor &key)
{
    m_transparentColor = key;
    if (!key.isValid())
        clearMask();
    else
        update();
}

bool TForm::event(QEvent *event)
{
    // Qt paints a window only inside its shape. So the shape is cut from the
    // frame that this request is about to paint and show, before it does,
    // and never from what was painted last: letters typed where the old
    // shape let nothing through would otherwise never be painted at all.
    if (event->type() == QEvent::UpdateRequest)
        updateTransparency();
    return QWidget::event(event);
}

void TForm::updateTransparency()
{
    if (!m_transparentColor.isValid() || size().isEmpty())
        return;
    QImage image(size(), QImage::Format_RGB32);
    render(&image, QPoint(), QRegion(), DrawWindowBackground | DrawChildren | IgnoreMask);
    // QRegion takes the bitmap's set bits, and MaskInColor clears the key's.
    QRegion shown(QBitmap::fromImage(image.createMaskFromColor(m_transparentColor.rgb(), Qt::MaskInColor)));
    // An empty mask would mean no mask at all: keep one region outside the window.
    if (shown.isEmpty())
        shown = QRegion(-1, -1, 1, 1);
    const QRegion before = mask();
    if (shown == before)
        return;
    setMask(shown);
    // What the old shape cut out was never painted.
    update(shown - before);
}

TForm::ControlEvents *TForm::eventsOf(const QWidget *control)
{
    for (ControlEvents &events : m_controlEvents) {
        if (events.control == control)
            return &events;
    }
    return nullptr;
}

TForm::ControlEvents &TForm::bindingsOf(QWidget *control)
{
    if (ControlEvents *events = eventsOf(control))
        return *events;
    return m_controlEvents.emplace_back(ControlEvents{control, {}, {}});
}

void TForm::setOnKeyDown(QWidget *control, TKeyEvent handler)
{
    bindingsOf(control).onKeyDown = std::move(handler);
}

void TForm::setOnKeyPress(QWidget *control, TKeyPressEvent handler)
{
    bindingsOf(control).onKeyPress = std::move(handler);
}

bool TForm::keyDown(QWidget *target, QKeyEvent *event)
{
    const quint16 original = Keys::virtualKey(event);
    quint16 key = original;
    const TShiftState shift = Keys::shiftState(event->modifiers());
    const bool ran = runHandler([&] {
        if (m_keyPreview || target == this)
            FormKeyDown(key, shift);
        if (key == 0 || target == this)
            return;
        if (const ControlEvents *events = eventsOf(target); events && events->onKeyDown)
            events->onKeyDown(target, key, shift);
    });
    // A handler that failed ends the key's handling, as one that consumed it.
    if (!ran || (key == 0 && original != 0))
        return true;
    // Alt+F4 closes the window, as the system does with a key that no
    // handler took. A window manager usually takes the key first; but one
    // that misses it (seen while it moved the focus at the splash's
    // hand-over, or with none running) lets it through to us, and a person
    // who pressed it must not see nothing happen.
    if (key == Keys::F4 && shift == ssAlt) {
        close();
        return true;
    }
    // A focused push button answers Enter as it answers Space.
    auto *button = qobject_cast<QPushButton *>(target);
    if (key == Keys::Return && shift == 0 && button && button->isEnabled()) {
        button->click();
        return true;
    }
    return false;
}

void TForm::keyPress(QWidget *target, QKeyEvent *event)
{
    QChar key = Keys::keyChar(event);
    if (key.isNull())
        return;
    runHandler([&] {
        if (m_keyPreview || target == this)
            FormKeyPress(key);
        if (key.isNull() || target == this)
            return;
        if (const ControlEvents *events = eventsOf(target); events && events->onKeyPress)
            events->onKeyPress(target, key);
    });
}

void TForm::closeEvent(QCloseEvent *event)
{
    const bool isMain = Application() && Application()->mainForm() == this;
    TCloseAction action = isMain ? TCloseAction::caFree : TCloseAction::caHide;
    // A close whose handler failed does not go ahead.
    if (!runHandler([&] { FormClose(action); }) || action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (isMain)
        QCoreApplication::quit();
}

void TForm::hideEvent(QHideEvent *event)
{
    const bool wasActive = isActiveWindow();
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        runHandler([this] { FormHide(); });
    if (wasActive && !event->spontaneous())
        activatePrevious();
}

void TForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        std::erase_if(activationOrder, [this](const QPointer<TForm> &form) { return !form || form == this; });
        activationOrder.emplace_back(this);
    }
    QWidget::changeEvent(event);
}

void TForm::activatePrevious()
{
    // A hidden window keeps the activation until the window manager moves
    // it, and keys such as Alt+F4 go nowhere meanwhile: hand it back to the
    // window that was active before, as the system does for owned windows.
    for (auto it = activationOrder.rbegin(); it != activationOrder.rend(); ++it) {
        TForm *form = *it;
        if (form && form != this && form->isVisible()) {
            form->raise();
            form->activateWindow();
            return;
        }
    }
}

void TForm::showEvent(QShowEvent *event)
{
    // The native window exists now and is not mapped yet.
    if (m_owner && windowHandle() && !windowHandle()->transientParent()) {
        m_owner->winId();
        windowHandle()->setTransientParent(m_owner->windowHandle());
    }
    QWidget::showEvent(event);
    // Cut before the window first shows, so that the key colour never does.
    updateTransparency();
}
