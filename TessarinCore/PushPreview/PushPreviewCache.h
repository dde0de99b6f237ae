#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/PushPreview/PushCacheRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

struct sqlite3;

namespace tessarin {

// What a notification preview needs without the chat database: the account, the devices that
// may send to it and the members of every group, plus a log of the last 1000 messages seen.
// Its own SQLite file without a key; as it holds names and group members, the file is private
// to the user (0600, folder 0700). Any thread may call it; one lock serialises the operations.
class PushPreviewCache {
public:
    class CacheError : public std::exception {
    public:
        enum class Kind { database, invalidRecord };
        static CacheError database(int code) { return CacheError(Kind::database, code); }
        static CacheError invalidRecord() { return CacheError(Kind::invalidRecord, 0); }

        Kind kind() const { return m_kind; }
        int code() const { return m_code; } // the SQLite result code of database errors
        const char* what() const noexcept override { return m_kind == Kind::database ? "database" : "invalidRecord"; }
        bool operator==(const CacheError& other) const { return m_kind == other.m_kind && m_code == other.m_code; }

    private:
        CacheError(Kind kind, int code) : m_kind(kind), m_code(code) {}
        Kind m_kind;
        int m_code;
    };

    // Parses a sender's certificate and checks it against the sender's signing key: the
    // certificate's device id when it verifies, nothing when it does not. Parse and key errors
    // are thrown through. The standard one checks the device certificate's signature.
    using SenderVerifier = std::function<std::optional<DeviceID>(const PushCacheSender&)>;
    static std::optional<DeviceID> verifyDeviceCertificate(const PushCacheSender& sender);

    static constexpr qsizetype maxEntries = 10000;
    static constexpr qsizetype maxMembers = 10000;
    static constexpr qsizetype maxRecordSize = 131072;
    static constexpr qsizetype maxRequestSize = 1024;
    static constexpr int seenLogSize = 1000;

    // Opens or creates the file. Throws std::runtime_error when its folder cannot be made,
    // CacheError::database otherwise.
    explicit PushPreviewCache(const QString& filePath, SenderVerifier verifier = {});
    ~PushPreviewCache();
    PushPreviewCache(const PushPreviewCache&) = delete;
    PushPreviewCache& operator=(const PushPreviewCache&) = delete;

    void storeSnapshot(const PushCacheAccount& account, const QList<PushCacheSender>& senders);
    void updateAccount(const PushCacheAccount& account);
    // False, and nothing changed, unless exactly this account is stored.
    bool replaceSenders(const QList<PushCacheSender>& senders, const PushCacheAccount& account);
    bool replaceGroups(const QList<PushCacheGroup>& groups, const PushCacheAccount& account);

    std::optional<PushCacheAccount> loadAccount();
    std::optional<PushCacheSender> sender(const DeviceID& device);
    std::optional<PushCacheGroup> group(const ConversationID& conversation);
    std::optional<std::pair<PushCacheAccount, PushCacheSender>> loadContext(const DeviceID& senderDevice);

    void removeAll();
    // Records the request for the message; returns the one recorded earlier, if any.
    std::optional<QString> markSeen(const MessageID& message, const QString& request, const QDateTime& at);

private:
    using Entry = std::pair<QString, QByteArray>;

    QList<Entry> senderEntries(const QList<PushCacheSender>& senders) const;
    static QList<Entry> groupEntries(const QList<PushCacheGroup>& groups);
    bool replaceEntries(const QList<Entry>& entries, const PushCacheAccount& account, const char* deleteStatement);

    template <typename Body>
    auto transaction(Body body) -> decltype(body());
    void execute(const char* sql);
    std::optional<QByteArray> readValue(const QString& key);
    void writeValue(const QString& key, const QByteArray& value);
    std::optional<PushCacheAccount> readAccount();

    sqlite3* m_database = nullptr;
    SenderVerifier m_verifier;
    std::mutex m_lock;
};

} // namespace tessarin
