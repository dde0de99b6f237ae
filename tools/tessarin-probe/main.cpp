// tessarin-probe: a headless client process for end-to-end tests, not a product feature.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/FileKeychainBackend.h"
#include "Platform/Keychain/QtKeychainBackend.h"
#include "tools/tessarin-probe/LineReader.h"
#include "tools/tessarin-probe/ProbeClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

using namespace tessarin;
using namespace tessarin::probe;

namespace {

// Files of tens of megabytes take minutes in the instrumented build on a busy machine.
constexpr auto drainTimeout = std::chrono::seconds(300);

// Shown by --help as part of the application description. A new command has to be added here, in
// the positional argument's help, in the argument check of main() and as a branch of runCommand(),
// which treats a name it doesn't know as a send.
const char* const usage = R"(Commands:
  register <nickname>       create an account and this device; prints {"event":"registered","userId":...}
  listen                    restore the account, connect and print every received message as
                            {"event":"received","from":...,"kind":...,"text":...,"id":...}; runs until killed,
                            or prints {"event":"revoked"} and exits with 3 when the device is revoked
  send <userId> [text...]   like listen, and send each text to the user, or without texts each line
                            of standard input; at the end of the input wait until the outbox is empty
                            (prints {"event":"drained"}) and exit; exits with 1 when a text could not
                            be sent or the outbox did not empty
  send-file <userId> <path>   like listen, send the file as an attachment, wait until the outbox is
                            empty and exit; prints {"event":"attachmentSent","id":...,"path":...}
  send-image <userId> <path>  the same as a picture (re-encoded and with a thumbnail)
  link                      join an account as a new device (empty data folder): prints
                            {"event":"linkOffer","qr":...}, then {"event":"linkCode","code":...} once a
                            signed-in device answered, then {"event":"linked","userId":...,"imported":n}
  link <qr>                 answer a new device's QR text from this signed-in device: prints
                            {"event":"linkCode","code":...}, reads the code shown on the new device
                            from standard input and sends the account only when both are the same
                            (then {"event":"linkSent","messages":n}); exits with 1 when they differ
  pin <userId>              pin the conversation with the user on every device of the account (an
                            account-sync change); prints {"event":"pinned"} once it is recorded
  sync                      connect and run account-sync rounds until a page brings nothing new;
                            prints {"event":"synced","applied":n}
Received attachments are downloaded and printed with where they were saved and their SHA-256:
  {"event":"attachmentSaved","id":...,"blobId":...,"path":...,"sha256":...}, or
  {"event":"attachmentFailed","id":...,"blobId":...,"error":...})";

// Differs from 1 for a command that failed and from the 2 of fail(), so a script can tell a
// revoked device from both.
constexpr int revokedExitCode = 3;

// Tries the conversion and keeps only whether it threw. main() calls it before a client exists, so
// a mistyped id ends with the usage hint instead of an exception after login.
bool isUserID(const QString& text)
{
    try {
        UserID::fromHex(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int fail(const QString& message)
{
    std::fprintf(stderr, "tessarin-probe: %s\n", qPrintable(message));
    return 2;
}

// Takes the id and the texts by value, because what a reference parameter points to may be gone
// when a suspended coroutine resumes; the client is owned by main() and outlives the event loop.
QCoro::Task<int> sendAll(ProbeClient& client, UserID peer, QStringList texts)
{
    bool allSent = true;
    if (texts.isEmpty()) {
        LineReader input;
        while (std::optional<QString> line = co_await input.next()) {
            // The send is awaited before the flags are joined, so a failure doesn't skip later
            // texts. If the second of three fails, the third is still tried and the exit code is
            // 1.
            const bool sent = co_await client.sendText(peer, *line);
            allSent = allSent && sent;
        }
    } else {
        for (const QString& text : texts) {
            const bool sent = co_await client.sendText(peer, text);
            allSent = allSent && sent;
        }
    }
    const bool drained = co_await client.drainOutbox(drainTimeout);
    co_return allSent && drained ? 0 : 1;
}

// Runs the command; nothing for a command that keeps running until the process is killed.
QCoro::Task<std::optional<int>> runCommand(ProbeClient& client, QStringList arguments)
{
    // Each takeFirst() shifts the rest, so the list now starts with the command's own first
    // argument. main() has checked the count, as takeFirst() must not be called on an empty list.
    const QString command = arguments.takeFirst();
    if (command == QLatin1String("register")) {
        co_await client.registerAccount(arguments.value(0));
        co_return 0;
    }
    // Registering and linking come before activate(), which throws without a stored account;
    // authorizeLink() restores and logs in on its own.
    if (command == QLatin1String("link")) {
        if (arguments.isEmpty()) {
            co_await client.linkAsNewDevice();
            co_return 0;
        }
        // Standard input is opened only when the code is asked for. The lambda captures nothing,
        // so its coroutine doesn't depend on a closure object. An input that ends early gives an
        // empty text, which is compared like a typed one.
        auto readCode = []() -> QCoro::Task<QString> {
            LineReader input;
            const std::optional<QString> line = co_await input.next();
            co_return line.value_or(QString());
        };
        const bool sent = co_await client.authorizeLink(arguments.takeFirst(), readCode, std::nullopt);
        co_return sent ? 0 : 1;
    }
    co_await client.activate();
    // The session goes on working in the event loop; the empty result tells run() not to stop it.
    if (command == QLatin1String("listen"))
        co_return std::nullopt;
    if (command == QLatin1String("sync")) {
        co_await client.syncAccount();
        co_return 0;
    }
    const UserID peer = UserID::fromHex(arguments.takeFirst());
    if (command == QLatin1String("pin")) {
        co_await client.pinConversation(peer);
        co_return 0;
    }
    if (command == QLatin1String("send-file") || command == QLatin1String("send-image")) {
        const auto kind = command == QLatin1String("send-file") ? MessagePayload::Kind::file : MessagePayload::Kind::image;
        co_await client.sendFile(peer, arguments.takeFirst(), kind);
        // sendFile() returns no result, so its failure can only show as an exception, which run()
        // turns into 1; here the code depends on the outbox alone.
        co_return co_await client.drainOutbox(drainTimeout) ? 0 : 1;
    }
    co_return co_await sendAll(client, peer, arguments);
}

// An error during shutdown is printed but doesn't change the code; exit() is called after the
// handler, so the process ends either way.
QCoro::Task<void> stop(ProbeClient& client, int code)
{
    try {
        co_await client.shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessarin-probe: shutdown: %s\n", error.what());
    }
    QCoreApplication::exit(code);
}

QCoro::Task<void> run(ProbeClient& client, QStringList arguments)
{
    int code = 0;
    try {
        const std::optional<int> result = co_await runCommand(client, std::move(arguments));
        if (!result)
            co_return;
        code = *result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessarin-probe: %s\n", error.what());
        code = 1;
    }
    // Outside the handler, because co_await is not allowed inside a catch block; success and
    // failure thus share one way out.
    co_await stop(client, code);
}

// The problem with a --server value, or nothing when it can be used.
std::optional<QString> serverProblem(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("--server is needed");
    const QUrl server(text, QUrl::StrictMode);
    const QString scheme = server.scheme().toLower();
    if (!server.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("--server needs a URL that starts with http:// or https://, e.g. http://%1").arg(text);
    if (server.host().isEmpty())
        return QStringLiteral("--server has no host name: %1").arg(text);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarin-probe"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Headless Tessarin client for tests.\n\n") + QString::fromUtf8(usage));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data"), QStringLiteral("Data folder of this client (database, attachments, file keychain)."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("instance"), QStringLiteral("Instance name; separates the keychain service."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("server"), QStringLiteral("Server URL, e.g. http://127.0.0.1:8080."), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("keychain"),
                      QStringLiteral("Where keys are kept: \"system\" (desktop keychain) or \"file\" "
                                     "(keychain.json in the data folder, unencrypted: tests only)."),
                      QStringLiteral("file|system"), QStringLiteral("system")});
    parser.addOption({QStringLiteral("invite-code"), QStringLiteral("Invite code for register."), QStringLiteral("CODE"),
                      QStringLiteral("probe")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("register, listen, send, send-file, send-image, link, pin or sync"));
    // process() ends the program itself on --help, an unknown option or a missing option value, so
    // the code below sees only options that parsed. Such a parse error exits with 1, not with the
    // 2 of fail().
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    if (command.isEmpty())
        return fail(QStringLiteral("a command is needed (see --help)"));
    // Sizes include the command itself: `send <userId> a b` has four entries and sends two texts,
    // `link` has one or two. The size test stands before isUserID(), so at(1) is not reached on a
    // list that is too short.
    if ((command == QLatin1String("register") && arguments.size() != 2)
        || ((command == QLatin1String("listen") || command == QLatin1String("sync")) && arguments.size() != 1)
        || (command == QLatin1String("link") && arguments.size() > 2)
        || (command == QLatin1String("pin") && (arguments.size() != 2 || !isUserID(arguments.at(1))))
        || (command == QLatin1String("send") && (arguments.size() < 2 || !isUserID(arguments.at(1))))
        || ((command == QLatin1String("send-file") || command == QLatin1String("send-image"))
            && (arguments.size() != 3 || !isUserID(arguments.at(1))))
        || !QStringList{QStringLiteral("register"), QStringLiteral("listen"), QStringLiteral("send"),
                        QStringLiteral("send-file"), QStringLiteral("send-image"), QStringLiteral("link"),
                        QStringLiteral("pin"), QStringLiteral("sync")}
                .contains(command))
        return fail(QStringLiteral("unknown command or wrong arguments (see --help)"));
    const QString data = parser.value(QStringLiteral("data"));
    if (data.isEmpty())
        return fail(QStringLiteral("--data is needed"));
    if (const std::optional<QString> problem = serverProblem(parser.value(QStringLiteral("server"))))
        return fail(*problem);
    const QUrl server(parser.value(QStringLiteral("server")), QUrl::StrictMode);
    if (!QDir().mkpath(data))
        return fail(QStringLiteral("cannot create the data folder"));
    // Leaves the folder to its owner alone (0700), since the database and, with --keychain file,
    // the unencrypted keys lie in it.
    QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The key store's service follows the instance name, as in the application.
    if (parser.isSet(QStringLiteral("instance")))
        qputenv("TESSARIN_INSTANCE", parser.value(QStringLiteral("instance")).toUtf8());

    ProbeClient::Options options;
    options.dataFolder = data;
    options.serverURL = server;
    options.inviteCode = parser.value(QStringLiteral("invite-code"));
    const QString keychain = parser.value(QStringLiteral("keychain"));
    if (keychain == QLatin1String("file"))
        options.keychain = std::make_shared<FileKeychainBackend>(QDir(data).filePath(QStringLiteral("keychain.json")));
    else if (keychain == QLatin1String("system"))
        options.keychain = std::make_shared<QtKeychainBackend>();
    else
        return fail(QStringLiteral("--keychain takes file or system"));

    // Declared empty first, because the callback goes into the options the client is built from.
    // It captures the variable by reference and reads it only when it fires, after the client
    // exists.
    std::unique_ptr<ProbeClient> client;
    options.onRevoked = [&client] {
        // onRevoked is called from inside the event pump, and shutdown() waits for that pump to
        // end; the zero timer lets the pump's call return before stopping begins.
        QTimer::singleShot(0, [&client] { stop(*client, revokedExitCode); });
    };
    // Has to follow the TESSARIN_INSTANCE setting above, as the constructor asks for the key
    // store's default service.
    client = std::make_unique<ProbeClient>(options);
    // Started from inside the event loop: QCoreApplication::exit() has no effect before exec()
    // runs, so a command that finished early would leave the process hanging.
    QTimer::singleShot(0, &app, [&client, arguments] { run(*client, arguments); });
    return QCoreApplication::exec();
}
