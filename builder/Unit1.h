#pragma once

#include "platform/FileServices.h"
#include "platform/TForm.h"

#include <QString>

#include <memory>
#include <vector>

class QEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TForm1;
}

// The rebuild's walk: a catalogue line for every file in a folder and, depth
// first, in every folder below it, in the order the file system lists them.
// It follows links to folders, but never into a folder that is open higher
// up the same walk: a link loop would otherwise list the same files without
// end.
class CatalogueWalk final
{
public:
    void scan(const QString &P);

private:
    std::vector<FileServices::FolderIdentity> m_openFolders;
};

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
    CatalogueWalk m_walk;
};

extern TForm1 *Form1;

// Appends the line and CR LF to ".\Songs.list", which must exist.
void AppendCatalogLine(const QString &L);

// The rebuild without its window, button or message: deletes
// ".\Songs.list", creates it empty and walks ".\VIDEO" into it.
void RebuildCatalogue();
