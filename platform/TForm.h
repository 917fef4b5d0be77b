#pragma once

#include "platform/FormEvents.h"
#include "platform/Keys.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QKeyEvent;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The window base. It gives the windows the behaviour that they rely on:
// - closing a window that is not the main window hides it;
// - key preview: the window's key-down handler sees a key before the
//   focused control does;
// - key-down with the key code by reference and the modifier set, and key
//   press with the character by reference; setting the key to 0 consumes it;
//   the controls' key handlers are bound to them by the window's design;
// - every handler runs where Qt calls in, and an error it lets out is shown
//   in the error box there;
// - colour-key transparency: pixels of the key colour are cut out of the
//   window, so what lies behind them shows and takes the clicks.
class TForm : public QWidget, public FormEvents
{
    Q_OBJECT

public:
    explicit TForm(QWidget *owner = nullptr);
    ~TForm() override;

    // Runs once, after the window has been built.
    virtual void FormCreate() {}

    // Makes the window visible and brings it to the front.
    void Show();

    bool keyPreview() const { return m_keyPreview; }

    // Pixels of this colour are see-through; an invalid colour turns it off.
    void setTransparentColor(const QColor &key);
    QColor transparentColor() const { return m_transparentColor; }
    // Cuts the key colour out of the window as it would paint now.
    void updateTransparency();

    // A control's key handlers, as the designs bind them.
    using TKeyEvent = std::function<void(QObject *Sender, quint16 &Key, TShiftState Shift)>;
    using TKeyPressEvent = std::function<void(QObject *Sender, QChar &Key)>;

protected:
    void setKeyPreview(bool on) { m_keyPreview = on; }
    void setOnKeyDown(QWidget *control, TKeyEvent handler);
    void setOnKeyPress(QWidget *control, TKeyPressEvent handler);

    virtual void FormClose(TCloseAction &Action) { Q_UNUSED(Action); }
    virtual void FormHide() {}
    // Keys that reach the window itself, or every key when key preview is on.
    virtual void FormKeyDown(quint16 &Key, TShiftState Shift)
    {
        Q_UNUSED(Key);
        Q_UNUSED(Shift);
    }
    virtual void FormKeyPress(QChar &Key) { Q_UNUSED(Key); }

    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

    // Window styles of the designs.
    enum Style { Normal = 0, Borderless = 1, StayOnTop = 2, Maximised = 4 };
    void setStyle(int style);

private:
    bool keyDown(QWidget *target, QKeyEvent *event) override;
    void keyPress(QWidget *target, QKeyEvent *event) override;
    void activatePrevious();

    struct ControlEvents {
        QPointer<QWidget> control;
        TKeyEvent onKeyDown;
        TKeyPressEvent onKeyPress;
    };
    ControlEvents *eventsOf(const QWidget *control);
    ControlEvents &bindingsOf(QWidget *control);

    std::vector<ControlEvents> m_controlEvents;

    QWidget *m_owner = nullptr;
    bool m_keyPreview = false;
    bool m_maximised = false;
    QColor m_transparentColor;
};
