#pragma once

#include <QLineEdit>

// A single-line edit box whose cue text shows only while it is empty and
// does not have the focus (a plain placeholder also shows while focused).
class TEdit final : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);

    void setTextHint(const QString &hint);
    QString textHint() const { return m_hint; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_hint;
};
