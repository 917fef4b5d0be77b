#pragma once

#include "Keys.h"

#include <QColor>
#include <QWidget>

class QKeyEvent;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The window base. It gives the windows the behaviour that they rely on:
// - closing a window that is not the main window hides it;
// - key preview: the window's key-down handler sees a key before the
//   focused control does;
// - key-down with the key code by reference and the modifier set, and key
//   press with the character by reference; setting the key to 0 consumes it;
// - colour-key transparency: pixels of the key colour are cut out of the
//   window, so what lies behind them shows and takes the clicks.
class TForm : public QWidget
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
    // Recomputes the cut-out now rather than on the next turn of the loop.
    void updateTransparency();

    // Called by the application for each key event bound for this window;
    // returns false when a handler consumed the key.
    bool keyDown(QWidget *target, QKeyEvent *event);
    void keyPress(QWidget *target, QKeyEvent *event);
    // Called by the application whenever a part of this window repaints.
    void contentChanged();

protected:
    void setKeyPreview(bool on) { m_keyPreview = on; }

    virtual void FormClose(TCloseAction &Action) { Q_UNUSED(Action); }
    virtual void FormHide() {}
    // Keys that reach the window itself, or every key when key preview is on.
    virtual void FormKeyDown(quint16 &Key, TShiftState Shift)
    {
        Q_UNUSED(Key);
        Q_UNUSED(Shift);
    }
    virtual void FormKeyPress(QChar &Key) { Q_UNUSED(Key); }
    // Keys typed into one of the window's controls.
    virtual void ControlKeyDown(QWidget *control, quint16 &Key, TShiftState Shift)
    {
        Q_UNUSED(control);
        Q_UNUSED(Key);
        Q_UNUSED(Shift);
    }
    virtual void ControlKeyPress(QWidget *control, QChar &Key)
    {
        Q_UNUSED(control);
        Q_UNUSED(Key);
    }

    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

    // Window styles of the designs.
    enum Style { Normal = 0, Borderless = 1, StayOnTop = 2, Maximised = 4 };
    void setStyle(int style);

private:
    void activatePrevious();

    QWidget *m_owner = nullptr;
    bool m_keyPreview = false;
    bool m_maximised = false;
    QColor m_transparentColor;
    bool m_maskPending = false;
    bool m_grabbing = false;
};
