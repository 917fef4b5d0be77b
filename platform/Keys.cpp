/*
 * Translates Qt key events into the key codes, modifier bits and characters that TForm hands to
 * its key handlers. virtualKey tries Qt's own key value first, then the named keys, and last the
 * native code, which is how a letter is still found under a non-Latin layout. An answer of 0, or a
 * null character from keyChar, stands for a key with nothing to report. No state is kept between
 * calls.
 */
#include "platform/Keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace Keys {

namespace {

#ifndef Q_OS_WIN
// X11 key codes (evdev) of the letter keys, in the positions of a US layout.
// Under a non-Latin layout the key reports a non-Latin symbol, and the
// physical position is all that names its letter.
quint16 letterFromX11KeyCode(quint32 code)
{
    static const char rows[][2] = {
        {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'},
        {31, 'I'}, {32, 'O'}, {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'},
        {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'}, {52, 'Z'}, {53, 'X'},
        {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
    };
    for (const auto &row : rows) {
        if (quint32(quint8(row[0])) == code)
            return quint16(row[1]);
    }
    return 0;
}
#endif

} // namespace

quint16 virtualKey(const QKeyEvent *event)
{
    const int key = event->key();
    // Qt numbers the letters in order, so the offset carries over: Key_C lies 2 past Key_A and
    // gives 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint16('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint16('0' + (key - Qt::Key_0));
    // F4 is 3 past F1, so it gives 112 + 3 = 115, the value of Keys::F4 that TForm tests for.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint16(F1 + (key - Qt::Key_F1));

    switch (key) {
    case Qt::Key_Backspace: return Back;
    // Qt reports Shift+Tab as Backtab; the Shift is still told by shiftState.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Return;
    case Qt::Key_Shift: return Shift;
    case Qt::Key_Control: return Control;
    case Qt::Key_Alt: return Menu;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Space: return Space;
    case Qt::Key_PageUp: return Prior;
    case Qt::Key_PageDown: return Next;
    case Qt::Key_End: return End;
    case Qt::Key_Home: return Home;
    case Qt::Key_Left: return Left;
    case Qt::Key_Up: return Up;
    case Qt::Key_Right: return Right;
    case Qt::Key_Down: return Down;
    case Qt::Key_Insert: return Insert;
    case Qt::Key_Delete: return Delete;
    default: break;
    }

#ifdef Q_OS_WIN
    // Windows hands us the virtual-key code itself.
    if (event->nativeVirtualKey() > 0 && event->nativeVirtualKey() <= 0xFFFF)
        return quint16(event->nativeVirtualKey());
#else
    if (event->nativeScanCode() != 0)
        return letterFromX11KeyCode(event->nativeScanCode());
#endif
    return 0;
}

TShiftState shiftState(Qt::KeyboardModifiers modifiers)
{
    // Other modifiers, such as the keypad flag, are dropped, so that exact tests like shift ==
    // ssAlt in TForm still hold.
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    return shift;
}

QChar keyChar(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return QChar();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(13);
    case Qt::Key_Escape: return QChar(27);
    case Qt::Key_Backspace: return QChar(8);
    case Qt::Key_Tab: return QChar(9);
    default: break;
    }
    const QString text = event->text();
    // A key without text, such as an arrow, gives the null character, at which TForm::keyPress
    // stops.
    return text.isEmpty() ? QChar() : text.front();
}

} // namespace Keys
