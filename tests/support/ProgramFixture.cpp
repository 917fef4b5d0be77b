#include "ProgramFixture.h"

#include "player/windows/Forms.h"
#include "player/windows/UFormMain.h"

Program::Program(const QByteArray &catalogue)
{
    dir.write(QStringLiteral("Songs.list"), catalogue);
    try {
        createForms({QStringLiteral("vo=null"), QStringLiteral("ao=null")});
    } catch (...) {
        destroyForms(); // the windows built so far; the next fixture starts clean
        throw;
    }
}

Program::~Program()
{
    destroyForms();
}

TWindowsMediaPlayer *Program::player() const
{
    return FrmMain->WindowsMediaPlayer1;
}
