#pragma once

#include "builder/CatalogueWalk.h"
#include "platform/TForm.h"

#include <QString>

#include <memory>

class QEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TForm1;
}

// Cuelist's one window: a help text, a link to the maker's page and the
// button that rebuilds the song catalogue. Its controls, their places,
// fonts and texts come from the window design, Unit1.ui.
class TForm1 final : public TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *owner = nullptr);
    ~TForm1() override;

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *Label1 = nullptr;

    void Button1Click(QObject *Sender);
    void Label1MouseEnter(QObject *Sender);
    void Label1MouseLeave(QObject *Sender);
    void Label1Click(QObject *Sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TForm1> m_design;
    CatalogueWalk m_walk;
};

extern TForm1 *Form1;
