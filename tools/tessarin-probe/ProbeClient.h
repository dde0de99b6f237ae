#pragma once

#include "Platform/Keychain/KeychainBackend.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include <memory>

namespace tessarin::probe {

// One headless client: the engine objects the application builds, over one data folder, and
// the operations the probe's commands need. Everything it reports is printed as JSON lines.
class ProbeClient {
public:
    struct Options {
        QString dataFolder;
        QUrl serverURL;
        QString inviteCode;
        std::shared_ptr<KeychainBackend> keychain;
        // Called once when the server revoked this device; the client stops on its own.
        std::function<void()> onRevoked;
    };

    explicit ProbeClient(Options options);
    ~ProbeClient();

    // Creates the account and this device; prints the new user id.
    QCoro::Task<void> registerAccount(QString nickname);
    // Restores the stored account, logs in and starts the chat connection; from here on received
    // texts, accepted messages and connection changes are printed. Throws when nothing is stored.
    QCoro::Task<void> activate();
    // Sends one text; prints its id once it is stored, or why it could not be sent; false then.
    QCoro::Task<bool> sendText(UserID peer, QString text);
    // Sends a file (kind file) or a picture (kind image); prints it once it is sent.
    QCoro::Task<void> sendFile(UserID peer, QString path, MessagePayload::Kind kind);
    // Joins an account as a new device: prints the offer's QR text, then the code, then the
    // result once the hand-over is imported.
    QCoro::Task<void> linkAsNewDevice();
    // Answers a new device's QR text from this signed-in device: prints the code, and sends the
    // account only when `confirmCode` yields the same code (as a user comparing both screens).
    // False when the codes differ; nothing is sent then.
    QCoro::Task<bool> authorizeLink(QString qr, std::function<QCoro::Task<QString>()> confirmCode,
                                    std::optional<int> historyDays);
    // Pins the conversation with the user as an account-sync change; prints it once recorded.
    QCoro::Task<void> pinConversation(UserID peer);
    // Runs account-sync rounds until a page brings nothing new; prints how many items applied.
    QCoro::Task<void> syncAccount();
    // Waits until the outbox is empty; false when that did not happen in time.
    QCoro::Task<bool> drainOutbox(std::chrono::milliseconds timeout);
    // Stops the engine and waits for its background work; once.
    QCoro::Task<void> shutdown();

private:
    QCoro::Task<void> pumpEvents(std::shared_ptr<SessionEventStream> events);
    qint64 outboxRows() const;
    // Downloads a received message's attachments and prints each with its path and digest.
    QCoro::Task<void> saveAttachments(MessageRecord record);

    int m_sentTexts = 0;
    bool m_shutDown = false;
    bool m_pumping = false;
    Options m_options;
    KeyStore m_keys;
    ChatStore m_store;
    APIClient m_api;
    ChatSession m_session;
    // Woken by every accepted message, every new connection and the end of the event pump.
    Wakeup m_progress;
};

} // namespace tessarin::probe
