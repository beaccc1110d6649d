#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

// A small HTTP server on 127.0.0.1 for the advertisement panel's tests and
// screenshots, served by the event loop of the thread that made it. It
// answers each request (HEAD or GET) as its mode says.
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
    QByteArray page;
    // The next this many GET requests are cut off without an answer.
    int cutGets = 0;

    int accepted = 0; // connections accepted so far
    int open = 0;     // connections the client has not closed yet
    int closed = 0;   // connections the client has closed
    int heads = 0;
    int gets = 0;

private:
    void OnConnection();

    QTcpServer m_server;
};
