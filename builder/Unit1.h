#pragma once

#include "TForm.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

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

    // Appends a catalogue line for every file in the folder P and, depth
    // first, in every folder below it.
    void ScanVideoFolder(const QString &P);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TForm1> m_design;
    // The folders open up the current walk, so that a link never leads the
    // walk back into one of them.
    struct FolderId {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const FolderId &) const = default;
    };
    std::vector<FolderId> m_openFolders;
};

extern TForm1 *Form1;

// Appends the line and CR LF to ".\Songs.list", which must exist.
void AppendCatalogLine(const QString &L);

// The rebuild without its button and message: deletes ".\Songs.list",
// creates it empty and walks ".\VIDEO" into it.
void RebuildCatalogue(TForm1 &Form);
