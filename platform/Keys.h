#pragma once

#include <QChar>
#include <QtGlobal>
#include <qnamespace.h>

class QKeyEvent;

// Modifier set of a key event, drawn from Shift, Ctrl and Alt only. The bits
// are those that the player component's key events carry, so one set serves
// the windows' handlers and the component's.
using TShiftState = quint16;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssCtrl = 2;
constexpr TShiftState ssAlt = 4;

namespace Keys {

enum : quint16 {
    Back = 8,
    Tab = 9,
    Return = 13,
    Shift = 16,
    Control = 17,
    Menu = 18,
    Escape = 27,
    Space = 32,
    Prior = 33,
    Next = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Insert = 45,
    Delete = 46,
    F1 = 112,
    F4 = 115,
};

// The virtual-key code of a key event. Letters name the physical key as a
// Latin layout would, so Alt commands work under any keyboard layout.
quint16 virtualKey(const QKeyEvent *event);

TShiftState shiftState(Qt::KeyboardModifiers modifiers);

// The character that a key-press handler gets, or a null character when the
// key types none (Alt and Ctrl combinations type none).
QChar keyChar(const QKeyEvent *event);

} // namespace Keys
