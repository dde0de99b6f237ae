#pragma once

// A chat store on a fresh file in a private scratch folder, opened with a fixed key, plus
// small builders for the records most tests need.

#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/Database/Connection.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace tessarin::test {

inline const QString kStoreKey = QStringLiteral("2dd29ca851e7b56e4697b0e1f08507293d761a05ce4d1b628663f411a8086d99");
inline const QString kOtherKey = QStringLiteral("00000000000000000000000000000000000000000000000000000000000000ab");

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<ChatStore>(dbPath());
        store->open(kStoreKey);
    }

    QString dbPath() const { return folder.filePath(QStringLiteral("chat.db")); }

    // A raw keyed connection to the store's file, for arranging rows the operations never write.
    std::unique_ptr<Connection> rawConnection() const;

    ConversationRecord conversation(ConversationKind kind = ConversationKind::direct, qint64 activity = 1000);
    MessageRecord message(const ConversationID& convID, qint64 sentAt, const std::optional<QString>& body = {});
    AttachmentRecord attachment(const MessageRecord& message, qint64 size = 10);

    TempFolder folder;
    std::unique_ptr<ChatStore> store;
};

} // namespace tessarin::test
