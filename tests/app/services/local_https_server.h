/*
 * Collects each request from an encrypted socket until its head and body are complete, records it,
 * and writes back whatever the test's callback returns. A test sets the callback, sends its client
 * to site(), and looks at the recorded requests afterwards. All of this happens in signal
 * handlers, so nothing is answered unless the event loop runs.
 */
#pragma once

// A small HTTPS server on the loopback for the network clients' tests, with
// the throw-away certificate of tests/fixtures/tls.

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

namespace https_test {

inline QByteArray readFixture(const char *name)
{
    QFile f(QStringLiteral(CORVANE_FIXTURES_DIR "/tls/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A small HTTPS server on the loopback with the throw-away certificate. Each
// request is answered by `respond` (the raw response), or left hanging when
// it answers nothing.
class LocalHttpsServer {
public:
    std::function<QByteArray(const QByteArray &path)> respond;
    QList<QByteArray> paths;
    // Every request whole: its head and its body (read to Content-Length).
    QList<QByteArray> requests;

    LocalHttpsServer()
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate());
        config.setPrivateKey(QSslKey(readFixture("localhost.key"), QSsl::Ec));
        m_server.setSslConfiguration(config);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        // No port is given, so the system picks a free one; site() reads it back.
        m_server.listen(QHostAddress::LocalHost);
    }

    static QSslCertificate certificate() { return QSslCertificate(readFixture("localhost.crt")); }
    QUrl site() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort())); }

    // Each extra header must bring its own line end, as the blank line that closes the head
    // follows directly.
    static QByteArray answer(int status, const QByteArray &body, const QByteArray &extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                const QByteArray head = buffer->left(headEnd).toLower();
                const qsizetype lengthAt = head.indexOf("content-length:");
                // The 15 is the length of "content-length:". If that header is the last one, no
                // line end is found, the count turns negative and mid() takes the rest.
                const qsizetype length =
                    lengthAt < 0 ? 0 : head.mid(lengthAt + 15, head.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
                // The 4 covers the blank line's bytes: a head of 100 bytes with a body of 12 is
                // complete at 116.
                if (buffer->size() < headEnd + 4 + length)
                    return;
                const QByteArray path = buffer->split(' ').value(1);
                requests << *buffer;
                buffer->clear();
                paths << path;
                const QByteArray reply = respond ? respond(path) : QByteArray();
                if (!reply.isEmpty()) {
                    socket->write(reply);
                    // Closes only after the pending reply has been written.
                    socket->disconnectFromHost();
                }
            });
        }
    }

    QSslServer m_server;
};

} // namespace https_test
