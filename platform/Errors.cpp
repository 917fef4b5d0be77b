/*
 * Builds the message texts of the error types and turns errno values into the codes that
 * EInOutError carries. The base constructor keeps the message both as a QString and as UTF-8
 * bytes. For a failed system call, fromErrno gets a code from mappedCode and textFor words it; an
 * errno without a code bypasses textFor.
 */
#include "platform/Errors.h"

#include <cerrno>

// m_what reads the member because the parameter is already moved from, so m_message must stay
// declared first.
Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

QString Exception::kind() const
{
    return QStringLiteral("Exception");
}

const char *Exception::what() const noexcept
{
    return m_what.constData();
}

EEncodingError::EEncodingError()
    : Exception(QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page"))
{
}

EListError::EListError(int index)
    : Exception(QStringLiteral("List index out of bounds (%1)").arg(index))
{
}

EAssertionFailed::EAssertionFailed(const QString &file, int line)
    : Exception(QStringLiteral("Assertion failure (%1, line %2)").arg(file).arg(line))
{
}

EInOutError::EInOutError(int code, const QString &fileName)
    : Exception(textFor(code, fileName))
    , m_code(code)
{
}

EInOutError::EInOutError(Verbatim, int code, QString message)
    : Exception(std::move(message))
    , m_code(code)
{
}

EInOutError EInOutError::fromErrno(int err, const QString &fileName)
{
    const int code = mappedCode(err);
    // textFor would misname such an errno: EINTR is 4 on Linux, which it words as "Too many open
    // files".
    if (code < 0)
        return EInOutError(Verbatim(), err, QStringLiteral("I/O error %1").arg(err));
    return EInOutError(code, fileName);
}

int EInOutError::codeFromErrno(int err)
{
    const int code = mappedCode(err);
    // An unmapped errno comes back unchanged, so 5 can stand for EACCES or, on Linux, EIO.
    return code < 0 ? err : code;
}

int EInOutError::mappedCode(int err)
{
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
        return 5;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return 101;
    default:
        return -1;
    }
}

QString EInOutError::textFor(int code, const QString &fileName)
{
    switch (code) {
    case 2:
        return QStringLiteral("The specified file was not found");
    case 3:
        return QStringLiteral("Invalid file name - %1").arg(fileName);
    case 4:
        return QStringLiteral("Too many open files");
    case 5:
        return QStringLiteral("File access denied");
    case 100:
        return QStringLiteral("Read beyond end of file");
    case 101:
        return QStringLiteral("Disk full");
    case 106:
        return QStringLiteral("Invalid numeric input");
    // Code 32, thrown by raiseInOutError for a file in use, ends here as "I/O error 32".
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}
