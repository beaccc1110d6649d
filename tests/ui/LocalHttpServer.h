#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

// A small HTTP server on 127.0.0.1 for the advertisement panel's tests and
// screenshots, served by the event loop of the thread that made it. It
// answers each request for the page (HEAD or GET) as its mode says, and
// the other paths it is given always alike.
class LocalHttpServer {
public:
    enum class Mode {
        Page,   // 200 with the page, Content-Type: text/html
        Error,  // 500 with a short HTML text
        Silent, // accepts the connection and never answers
    };

    explicit LocalHttpServer(Mode mode = Mode::Page);
    ~LocalHttpServer();

    // The page's address on this server: /ads/tavistel/ads.php.
    QUrl Address() const;
    // An address where nothing listens (the connection is refused).
    static QUrl RefusedAddress();

    Mode mode;
    // The page: a title, and two links (a plain one 200 pixels from the top,
    // one opening a window 300 pixels from the top), each 200 x 60 pixels.
    QByteArray page;
    // The next this many GET requests of the page are cut off without an
    // answer, and after them this many answered with a 500 error page.
    int cutGets = 0;
    int errorGets = 0;
    // More paths: pages answered with 200 and their HTML, and redirects
    // answered with 302 to their address. Any other path is answered 404.
    QHash<QByteArray, QByteArray> otherPages;
    QHash<QByteArray, QByteArray> redirects;

    int accepted = 0; // connections accepted so far
    int open = 0;     // connections the client has not closed yet
    int closed = 0;   // connections the client has closed
    int heads = 0;    // requests for the page; others are answered 404
    int gets = 0;

private:
    void OnConnection();

    QTcpServer m_server;
};
