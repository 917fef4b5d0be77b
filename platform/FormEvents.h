#pragma once

class QKeyEvent;
class QWidget;

// What the application passes to a window about the key events of the
// window and its controls, before and after Qt delivers them.
class FormEvents
{
public:
    // Key-down, before the control gets the key; true when a handler
    // consumed it (or failed), so that the control never sees it, as Qt's
    // eventFilter answers.
    virtual bool keyDown(QWidget *target, QKeyEvent *event) = 0;
    // Key press, with the character, after the control took the key.
    virtual void keyPress(QWidget *target, QKeyEvent *event) = 0;

protected:
    ~FormEvents() = default;
};
