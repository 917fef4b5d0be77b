/*
 * Drives a headless Chromium by sending WebDriver commands over HTTP to a chromedriver process
 * that the Desktop owns. The constructor starts the driver, waits until it answers and opens a
 * session; if a step fails, the reason stays in m_failure, so isReady() must be checked before
 * other calls. The page methods build a path from m_session and pass it to command(), which blocks
 * until the answer is in and returns an empty string on success. A Browser must be destroyed
 * before its Desktop, since closing the session needs the driver alive.
 */
#include "Browser.h"

#include "Desktop.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>

namespace {

// Qt counts this as time in which no bytes move, so a slow answer that keeps arriving is not cut
// off.
constexpr int CommandTimeoutMs = 30000;

// A port nothing listens on now, for chromedriver.
quint16 freePort()
{
    // Port 0 lets the system choose; the probe closes as it goes out of scope, which frees the
    // port for chromedriver.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

Browser::Browser(Desktop &desktop, QSize window)
    : m_desktop(desktop)
{
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (driver.isEmpty()) {
        m_failure = QStringLiteral("no chromedriver: run scripts/setup.sh");
        return;
    }
    const quint16 port = freePort();
    m_driver = QStringLiteral("http://127.0.0.1:%1").arg(port);
    m_desktop.start(driver, {QStringLiteral("--port=%1").arg(port)}, m_desktop.scratchDir());
    // chromedriver answers /status once it listens.
    QString last;
    // A refused connection fails at once, so 100 tries with pauses of 100 ms give the driver about
    // ten seconds. The local event loop keeps Qt's events running meanwhile, which a plain sleep
    // would not.
    for (int tries = 0; tries < 100; ++tries) {
        QJsonValue status;
        last = command("GET", QStringLiteral("/status"), {}, &status);
        if (last.isEmpty())
            break;
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (!last.isEmpty()) {
        m_failure = QStringLiteral("chromedriver does not answer: ") + last;
        return;
    }
    m_failure = startSession(window);
}

Browser::~Browser()
{
    // Ends Chromium; the desktop ends chromedriver.
    if (!m_session.isEmpty()) {
        QJsonValue ignored;
        command("DELETE", m_session, {}, &ignored);
    }
}

QString Browser::startSession(QSize window)
{
    // The profile lies in the desktop's scratch folder, so cookies and settings stay apart from
    // the user's own.
    const QString profile = QDir(m_desktop.scratchDir()).filePath(QStringLiteral("chromium-profile"));
    const QJsonArray args{
        QStringLiteral("--headless=new"),
        // As root in a container, Chromium's sandbox cannot start.
        QStringLiteral("--no-sandbox"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-dev-shm-usage"),
        QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height()),
        QStringLiteral("--user-data-dir=") + profile,
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--disable-sync"),
        // Anything but the loopback goes to a proxy that is not there.
        QStringLiteral("--proxy-server=127.0.0.1:9"),
    };
    const QJsonObject chrome{
        {QStringLiteral("binary"), QStringLiteral("/usr/bin/chromium")},
        {QStringLiteral("args"), args},
    };
    const QJsonObject capabilities{
        {QStringLiteral("alwaysMatch"),
         QJsonObject{{QStringLiteral("browserName"), QStringLiteral("chrome")},
                     {QStringLiteral("goog:chromeOptions"), chrome}}},
    };
    QJsonValue value;
    const QString wrong = command("POST", QStringLiteral("/session"),
                                  {{QStringLiteral("capabilities"), capabilities}}, &value);
    if (!wrong.isEmpty())
        return QStringLiteral("no browser session: ") + wrong;
    // With the id abc this becomes /session/abc, and open() then posts to /session/abc/url.
    m_session = QStringLiteral("/session/") + value.toObject().value(QStringLiteral("sessionId")).toString();
    return {};
}

// Writes *value only on success; after an error the caller's value is unchanged.
QString Browser::command(const QByteArray &method, const QString &path, const QJsonObject &body, QJsonValue *value)
{
    QNetworkRequest request(QUrl(m_driver + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setTransferTimeout(CommandTimeoutMs);
    // WebDriver wants a JSON object with a POST even when there is nothing to say, so an empty
    // body goes out as {}.
    const QByteArray data = method == "POST" ? QJsonDocument(body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, data);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished sends no second signal, and the loop would then wait
    // forever.
    if (!reply->isFinished())
        loop.exec();
    reply->deleteLater();
    const QByteArray answer = reply->readAll();
    const QJsonValue answered = QJsonDocument::fromJson(answer).object().value(QStringLiteral("value"));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP status there was no answer at all, as with a refused connection or a
    // timeout.
    if (status == 0)
        return QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(method), path, reply->errorString());
    // The driver explains an error in the value object, for example 404 with "no such element";
    // only the first line of its message is kept.
    if (status != 200) {
        const QJsonObject error = answered.toObject();
        return QStringLiteral("%1 %2: %3 %4: %5")
            .arg(QString::fromLatin1(method), path)
            .arg(status)
            .arg(error.value(QStringLiteral("error")).toString(),
                 error.value(QStringLiteral("message")).toString().section(QLatin1Char('\n'), 0, 0));
    }
    *value = answered;
    return {};
}

QString Browser::open(const QString &url)
{
    QJsonValue ignored;
    return command("POST", m_session + QStringLiteral("/url"), {{QStringLiteral("url"), url}}, &ignored);
}

QString Browser::refresh()
{
    QJsonValue ignored;
    return command("POST", m_session + QStringLiteral("/refresh"), {}, &ignored);
}

QString Browser::deleteCookies()
{
    QJsonValue ignored;
    return command("DELETE", m_session + QStringLiteral("/cookie"), {}, &ignored);
}

// A selector without a match is an error here, not an empty element.
QString Browser::find(const QString &css, QJsonValue *element)
{
    return command("POST", m_session + QStringLiteral("/element"),
                   {{QStringLiteral("using"), QStringLiteral("css selector")}, {QStringLiteral("value"), css}},
                   element);
}

namespace {

// The element's id inside WebDriver's element reference.
QString elementId(const QJsonValue &element)
{
    return element.toObject().value(QStringLiteral("element-6066-11e4-a52e-4f735466cecf")).toString();
}

} // namespace

// Text is added to what the field holds; call clear() first to replace it.
QString Browser::type(const QJsonValue &element, const QString &text)
{
    QJsonValue ignored;
    return command("POST", m_session + QStringLiteral("/element/%1/value").arg(elementId(element)),
                   {{QStringLiteral("text"), text}}, &ignored);
}

QString Browser::clear(const QJsonValue &element)
{
    QJsonValue ignored;
    return command("POST", m_session + QStringLiteral("/element/%1/clear").arg(elementId(element)), {}, &ignored);
}

QString Browser::click(const QJsonValue &element)
{
    QJsonValue ignored;
    return command("POST", m_session + QStringLiteral("/element/%1/click").arg(elementId(element)), {}, &ignored);
}

// The script needs its own return: "return arguments[0] + 1" with args [2] yields 3.
QString Browser::run(const QString &script, const QJsonArray &args, QJsonValue *result)
{
    return command("POST", m_session + QStringLiteral("/execute/sync"),
                   {{QStringLiteral("script"), script}, {QStringLiteral("args"), args}}, result);
}

// The PNG arrives as base64 text. An error gives a null image, and its text is dropped.
QImage Browser::screenshot()
{
    QJsonValue png;
    if (!command("GET", m_session + QStringLiteral("/screenshot"), {}, &png).isEmpty())
        return {};
    return QImage::fromData(QByteArray::fromBase64(png.toString().toLatin1()), "PNG");
}
