/*
 * Keeps the hint in m_hint, apart from the placeholder, so that blanking the placeholder on focus
 * does not lose it.
 */
#include "platform/TEdit.h"

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

void TEdit::setTextHint(const QString &hint)
{
    m_hint = hint;
    setPlaceholderText(hasFocus() ? QString() : hint);
}

void TEdit::focusInEvent(QFocusEvent *event)
{
    setPlaceholderText(QString());
    QLineEdit::focusInEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent *event)
{
    setPlaceholderText(m_hint);
    QLineEdit::focusOutEvent(event);
}
