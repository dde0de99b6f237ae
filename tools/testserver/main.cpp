/*
 * Command-line entry point that turns the arguments into server options, starts the server and
 * runs the event loop until the application quits. Bad option values end with exit code 2 before a
 * server is created, and a failed start ends with 1. Errors go to stderr, while the line
 * announcing the port goes to stdout.
 */
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "tools/testserver/TestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarin-testserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback reference server for Tessarin tests and local trials."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0 picks a free one)."), QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("Folder to keep state in."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("invite-code"), QStringLiteral("Accept only these invite codes (repeatable; default: any)."), QStringLiteral("CODE")});
    parser.addOption({QStringLiteral("required-build"), QStringLiteral("Refuse client builds below N with 426."), QStringLiteral("N"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("blocked"), QStringLiteral("Report every client build as blocked in the release policy.")});
    parser.addOption({QStringLiteral("listen-address"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("ADDRESS")});
    parser.addOption({QStringLiteral("turn"), QStringLiteral("A TURN server to hand out with call credentials, as turn:HOST:PORT?transport=udp (repeatable; default: none)."), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("allow-non-loopback"), QStringLiteral("Permit a --listen-address that is not loopback.")});
    // Handles the help option and unknown options itself by printing a message and exiting, so the
    // code below sees only options declared above.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    // The range is checked on the wide type because the later cast to quint16 would wrap: 65536
    // would become 0 and quietly mean any free port. Text such as "-1" or "abc" already fails the
    // conversion.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tessarin-testserver: --port takes a number from 0 to 65535\n");
        return 2;
    }
    bool buildOk = false;
    const int requiredBuild = parser.value(QStringLiteral("required-build")).toInt(&buildOk);
    if (!buildOk || requiredBuild < 0) {
        std::fprintf(stderr, "tessarin-testserver: --required-build takes a number\n");
        return 2;
    }

    tessarin::testserver::TestServer::Options options;
    options.port = static_cast<quint16>(port);
    options.dataDir = parser.value(QStringLiteral("data"));
    options.inviteCodes = parser.values(QStringLiteral("invite-code"));
    options.turnUrls = parser.values(QStringLiteral("turn"));
    options.requiredBuild = requiredBuild;
    options.blocked = parser.isSet(QStringLiteral("blocked"));
    options.allowNonLoopback = parser.isSet(QStringLiteral("allow-non-loopback"));
    // Without this option the address keeps the default it has in the options.
    if (parser.isSet(QStringLiteral("listen-address"))) {
        if (!options.address.setAddress(parser.value(QStringLiteral("listen-address")))) {
            std::fprintf(stderr, "tessarin-testserver: --listen-address takes an IP address\n");
            return 2;
        }
    }
    // Kept in a named variable because the messages below use its constData(), which is valid only
    // while the array lives.
    const QByteArray shownAddress = options.address.toString().toUtf8();

    try {
        tessarin::testserver::TestServer server(options);
        if (!server.listen()) {
            // listen() reports only true or false, so its loopback condition is repeated here to
            // choose the right message.
            if (!options.address.isLoopback() && !options.allowNonLoopback)
                std::fprintf(stderr, "tessarin-testserver: %s is not loopback; add --allow-non-loopback\n", shownAddress.constData());
            else
                std::fprintf(stderr, "tessarin-testserver: cannot listen on %s:%u\n", shownAddress.constData(), port);
            return 1;
        }
        // Prints the port actually bound, which differs from the requested one when that was 0.
        std::printf("tessarin-testserver: listening on %s:%u\n", shownAddress.constData(), unsigned(server.port()));
        // Output to a pipe is usually buffered, so without the flush a parent process waiting for
        // this line might not see it while the server runs.
        std::fflush(stdout);
        // The loop runs inside the block so that the server outlives it; leaving the block
        // destroys the server, which writes a save still pending.
        return QCoreApplication::exec();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "tessarin-testserver: %s\n", error.what());
        return 1;
    }
}
