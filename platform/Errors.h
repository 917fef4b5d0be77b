#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error that a handler lets out. Nothing in the programs catches it: the
// application's error box shows message(), and the program goes on.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString &message() const noexcept { return m_message; }
    // The kind named in the "Application Error" box.
    virtual QString kind() const;
    const char *what() const noexcept override;

private:
    QString m_message;
    QByteArray m_what;
};

// A file that cannot be opened for reading.
class EFOpenError final : public Exception
{
public:
    using Exception::Exception;
    QString kind() const override { return QStringLiteral("EFOpenError"); }
};

// Bytes that are not valid UTF-8.
class EEncodingError final : public Exception
{
public:
    EEncodingError();
    QString kind() const override { return QStringLiteral("EEncodingError"); }
};

// A list item or sub-item read past the end: "List index out of bounds (%d)".
class EListError final : public Exception
{
public:
    explicit EListError(int index);
    QString kind() const override { return QStringLiteral("EListError"); }
};

// A failed precondition: "Assertion failure (<file>, line <n>)".
class EAssertionFailed final : public Exception
{
public:
    EAssertionFailed(const QString &file, int line);
    QString kind() const override { return QStringLiteral("EAssertionFailed"); }
};

// A failed file operation, carrying the system's error code.
class EInOutError final : public Exception
{
public:
    // fileName fills the "Invalid file name" text of code 3.
    explicit EInOutError(int code, const QString &fileName = QString());
    int code() const noexcept { return m_code; }
    QString kind() const override { return QStringLiteral("EInOutError"); }

    // The error for a failed system call. errno values that have no code of
    // their own show as "I/O error <errno>", even where the number equals a
    // code that has a text (EIO is 5, for instance).
    static EInOutError fromErrno(int err, const QString &fileName = QString());

    // The code that errno maps to, and the text shown for a code.
    static int codeFromErrno(int err);
    static QString textFor(int code, const QString &fileName = QString());

private:
    struct Verbatim {};
    EInOutError(Verbatim, int code, QString message);
    // The code of an errno that has one, or -1.
    static int mappedCode(int err);

    int m_code;
};

// A failure status from the video player component.
class EOleException final : public Exception
{
public:
    using Exception::Exception;
    QString kind() const override { return QStringLiteral("EOleException"); }
};
