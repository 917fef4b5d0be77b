#pragma once

#include "platform/FileServices.h"
#include "platform/TForm.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <unordered_set>

class QEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TForm1;
}

// The rebuild's walk: a catalogue line for every file in a folder and, depth
// first, in every folder below it, in the order the file system lists them.
// It follows links to folders, but enters each folder once per rebuild,
// known by its device and inode: link loops, and lattices of links that
// reach the same folders along ever new paths, would otherwise never end.
// A file or folder whose name the catalogue cannot hold is left out, a
// folder with all it holds, and noted for the person to rename.
class CatalogueWalk final
{
public:
    // Forgets the folders and names of an earlier rebuild.
    void restart();
    void scan(const QString &P);
    // What was left out, for the person to rename: how many, and the first
    // ten with their unprintable bytes escaped. Empty when nothing was.
    QString leftOutMessage() const;

private:
    struct IdentityHash {
        std::size_t operator()(const FileServices::FolderIdentity &id) const noexcept;
    };
    void leaveOut(const QString &prefix, const FileServices::FolderEntry &entry);

    std::unordered_set<FileServices::FolderIdentity, IdentityHash> m_entered;
    qsizetype m_leftOutFiles = 0;
    qsizetype m_leftOutFolders = 0;
    QStringList m_leftOutShown;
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

// Appends the line and CR LF to the catalogue that a rebuild writes,
// ".\Songs.list.new", which must exist.
void AppendCatalogLine(const QString &L);

// The rebuild without its window, button or messages: walks ".\VIDEO" into
// a new catalogue, which then takes the place of ".\Songs.list". Returns
// what was left out, as CatalogueWalk::leftOutMessage gives it.
QString RebuildCatalogue();
