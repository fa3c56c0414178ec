// Stands in for the suite's HTTP service and web server in the tests. It finds
// its port the way the real program does: from the Listen line of the
// configuration given with "-f <httpd.conf>", else from "ZHL/proxyPort" of
// "zhl.ini" beside the program; "--port N" overrides both. It listens on
// 127.0.0.1 only, exits at once when the port is taken, and answers every
// HTTP request with "suite-standin <port>". With "--ignore-term" it ignores
// SIGTERM, so only SIGKILL ends it.
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {
quint16 listenPort(const QString& confFile)
{
    QFile f(confFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('#')) || !line.startsWith(QLatin1String("Listen ")))
            continue;
        return quint16(line.section(QLatin1Char(' '), -1).section(QLatin1Char(':'), -1).toUInt());
    }
    return 0;
}
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    quint16 port = 0;
    const int f = args.indexOf(QStringLiteral("-f"));
    if (f > 0 && f + 1 < args.size())
        port = listenPort(args.at(f + 1));
    else
        port = quint16(QSettings(app.applicationDirPath() + QStringLiteral("/zhl.ini"), QSettings::IniFormat)
                               .value(QStringLiteral("ZHL/proxyPort"))
                               .toUInt());
    const int p = args.indexOf(QStringLiteral("--port"));
    if (p > 0 && p + 1 < args.size())
        port = quint16(args.at(p + 1).toUInt());
    if (args.contains(QStringLiteral("--ignore-term")))
        std::signal(SIGTERM, SIG_IGN);

    QTcpServer server;
    if (port == 0 || !server.listen(QHostAddress(QHostAddress::LocalHost), port)) {
        std::fprintf(stderr, "suite-standin: cannot listen on port %u\n", unsigned(port));
        return 1;
    }
    const QByteArray body = "suite-standin " + QByteArray::number(port) + "\n";
    QObject::connect(&server, &QTcpServer::newConnection, [&server, body]() {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body]() {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    return app.exec();
}
