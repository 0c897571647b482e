/*
 * Serves a settable status and body over real TCP, so HTTP client code can be tested without a
 * network. It is driven by Qt signals, so replies go out only while the event loop runs.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace velarin::testing {

// A real HTTP server on the loopback interface that answers every request with one canned response and
// remembers the last request it read.
class CannedServer {
public:
    CannedServer() {
        // Port 0 lets the system pick a free one; origin() and base() read it back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                // Headers may arrive in several pieces; until their closing blank line is in, wait
                // for the next readyRead.
                if (!received.contains("\r\n\r\n")) return;
                socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            // Deletion is deferred because the socket is still emitting this signal.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/api/velarin/v1").arg(server_.serverPort()); }

    QByteArray status = "200 OK";
    QByteArray body;
    QByteArray received;

private:
    QTcpServer server_;
};

}  // namespace velarin::testing
