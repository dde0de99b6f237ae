#include "tools/testserver/TestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarin-testserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback reference server for Tessarin tests and local trials."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0 picks a free one)."), QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("Folder to keep state in."), QStringLiteral("DIR")});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tessarin-testserver: --port takes a number from 0 to 65535\n");
        return 2;
    }

    tessarin::testserver::TestServer::Options options;
    options.port = static_cast<quint16>(port);
    options.dataDir = parser.value(QStringLiteral("data"));
    tessarin::testserver::TestServer server(options);
    if (!server.listen()) {
        std::fprintf(stderr, "tessarin-testserver: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("tessarin-testserver: listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
