#include "LocalHttpServer.h"

#include <QTcpSocket>

LocalHttpServer::LocalHttpServer(Mode mode)
    : mode(mode)
    , page("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tavistel test page</title></head>"
           "<body style=\"margin:0;background:#1d5fa8;color:white;font:bold 20px sans-serif\">"
           "<p style=\"margin:40px 16px\">Books worth reading, from a local server.</p></body></html>")
{
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { OnConnection(); });
}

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
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/ads/tavistel/ads.php").arg(port));
}

void LocalHttpServer::OnConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++accepted;
        ++open;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            --open;
            ++closed;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (mode == Mode::Silent || !socket->peek(64 * 1024).contains("\r\n\r\n"))
                return;
            const QByteArray request = socket->readAll();
            const bool head = request.startsWith("HEAD ");
            ++(head ? heads : gets);
            if (!head && cutGets > 0) {
                --cutGets;
                socket->disconnect();
                --open;
                socket->abort();
                socket->deleteLater();
                return;
            }
            const QByteArray body = mode == Mode::Page ? page : QByteArray("<html><body>It broke.</body></html>");
            QByteArray answer = mode == Mode::Page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 500 Internal Server Error\r\n";
            answer += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\nConnection: close\r\n\r\n";
            if (!head)
                answer += body;
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }
}
