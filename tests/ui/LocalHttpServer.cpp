/*
 * A loopback HTTP server for UI tests. The constructor listens on a free local port and hooks
 * newConnection. OnConnection counts each socket and gives it handlers: once a whole request
 * header is buffered, the handler reads the request line and picks a status from the mode, the
 * extra path tables and the cutGets/errorGets budgets. It then writes a single response and closes
 * the connection. Address and RefusedAddress build URLs on the same page path from a port.
 */
#include "LocalHttpServer.h"

#include <QTcpSocket>

LocalHttpServer::LocalHttpServer(Mode mode)
    : mode(mode)
    , page("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tavistel test page</title></head>"
           "<body style=\"margin:0;background:#1d5fa8;color:white;font:bold 20px sans-serif\">"
           "<p style=\"margin:40px 16px\">Books worth reading, from a local server.</p>"
           "<a id=\"offer\" href=\"http://offer.tavistel.invalid/deal\" style=\"position:absolute;left:0;top:200px;"
           "width:200px;height:60px;background:orange\">The deal</a>"
           "<a id=\"window\" href=\"http://offer.tavistel.invalid/window\" target=\"_blank\" "
           "style=\"position:absolute;left:0;top:300px;width:200px;height:60px;background:yellow\">A window</a>"
           "</body></html>")
{
    // Port 0, the default, lets the system pick; Address reads the chosen port afterwards.
    m_server.listen(QHostAddress::LocalHost);
    // m_server is the context object, so this connection is dropped with the server.
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { OnConnection(); });
}

// The socket lambdas capture this. Severing their connections keeps the disconnected handler from
// touching counters of an object being destroyed as the sockets die with their parent server.
LocalHttpServer::~LocalHttpServer()
{
    // The connections still open go with the server, telling nobody.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect();
}

QUrl LocalHttpServer::Address() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/ads/tavistel/ads.php").arg(m_server.serverPort()));
}

QUrl LocalHttpServer::RefusedAddress()
{
    // Binding and then closing yields a port that nothing listens on at return.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/ads/tavistel/ads.php").arg(port));
}

void LocalHttpServer::OnConnection()
{
    // One newConnection signal may cover several pending sockets, so all of them are drained.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++accepted;
        ++open;
        // deleteLater, because the socket is still inside its own signal.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            --open;
            ++closed;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // peek leaves the bytes buffered until the blank line ending the headers has arrived,
            // searching only the first 64 KiB. Silent mode never reads, so its connections stay
            // open.
            if (mode == Mode::Silent || !socket->peek(64 * 1024).contains("\r\n\r\n"))
                return;
            // Only the request line is used. For example "GET /ads/tavistel/ads.php HTTP/1.1"
            // gives head false and the page's path; value(1) yields an empty path if none is
            // given.
            const QList<QByteArray> line = socket->readAll().split('\n').first().split(' ');
            const bool head = line.first() == "HEAD";
            const QByteArray path = line.value(1);
            const bool ours = path == Address().path().toUtf8();
            const bool other = otherPages.contains(path) || redirects.contains(path);
            // Checks run in this order: configured paths win regardless of mode, and redirects win
            // over pages. Unknown paths get 404 and are not counted, HEADs are counted but never
            // cut or failed, and every GET is counted before cutGets and then errorGets are spent.
            int status = mode == Mode::Page ? 200 : 500;
            if (other) {
                status = redirects.contains(path) ? 302 : 200;
            } else if (!ours) {
                status = 404; // the browser's own questions (an icon): not counted
            } else if (head) {
                ++heads;
            } else if (++gets, cutGets > 0) {
                --cutGets;
                // Severed first so the disconnected handler does not run: open is lowered by hand
                // and closed stays as it was, since the client did not close.
                socket->disconnect();
                --open;
                socket->abort();
                socket->deleteLater();
                return;
            } else if (errorGets > 0) {
                --errorGets;
                status = 500;
            }
            // A 404 also carries the short error text.
            const QByteArray body = status == 302 ? QByteArray()
                : other                           ? otherPages.value(path)
                : status == 200                   ? page
                                                  : QByteArray("<html><body>It broke.</body></html>");
            QByteArray answer = status == 200 ? "HTTP/1.1 200 OK\r\n"
                : status == 302               ? "HTTP/1.1 302 Found\r\n"
                : status == 404               ? "HTTP/1.1 404 Not Found\r\n"
                                              : "HTTP/1.1 500 Internal Server Error\r\n";
            if (status == 302)
                answer += "Location: " + redirects.value(path) + "\r\n";
            answer += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\nConnection: close\r\n\r\n";
            // HEAD gets the same Content-Length as the GET body would have, with no body.
            if (!head)
                answer += body;
            socket->write(answer);
            // Closes after writing, matching the Connection: close header.
            socket->disconnectFromHost();
        });
    }
}
