#pragma once

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QSize>
#include <QString>

class Desktop;

// Debian's Chromium, headless in a phone-sized window, driven through
// chromedriver by WebDriver's HTTP protocol as a guest's thumb would: it
// opens pages, types into fields and taps buttons with real input events,
// and reads the page back through scripts. Every call returns nothing, or
// what went wrong.
//
// The browser reaches no address but the loopback: everything else goes to
// a proxy that is not there.
class Browser final
{
public:
    // Starts chromedriver on the desktop (which ends it) and a session.
    Browser(Desktop &desktop, QSize window);
    ~Browser();
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;

    bool isReady() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

    QString open(const QString &url);
    // Loads the page again, as a guest pulling it down does.
    QString refresh();
    // Forgets every cookie, as a browser that keeps none does between loads.
    QString deleteCookies();
    // The first element that the CSS selector finds, as WebDriver names it.
    QString find(const QString &css, QJsonValue *element);
    // Empties a field.
    QString clear(const QJsonValue &element);
    // Keys typed into the element, one by one.
    QString type(const QJsonValue &element, const QString &text);
    QString click(const QJsonValue &element);
    // Runs a function body in the page with arguments; its return value.
    // DOM elements come back as WebDriver names them, for click() and type().
    QString run(const QString &script, const QJsonArray &args, QJsonValue *result);
    // The page as the guest sees it.
    QImage screenshot();

private:
    // One WebDriver command: its "value", or the error it answered.
    QString command(const QByteArray &method, const QString &path, const QJsonObject &body, QJsonValue *value);
    QString startSession(QSize window);

    Desktop &m_desktop;
    QNetworkAccessManager m_network;
    QString m_driver;  // http://127.0.0.1:<port>
    QString m_session; // /session/<id>
    QString m_failure;
};
