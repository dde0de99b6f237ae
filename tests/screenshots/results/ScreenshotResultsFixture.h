#pragma once

#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/chat/ChatInstallation.h"
#include "tools/testserver/TestControl.h"

#include <QImage>

namespace tessarin::test {

// Ann signed in over a reference server with test controls, friends with Bob and Carol, and a
// finished screenshot in a temporary folder of a private root.
class ScreenshotResultsFixture : public ChatPairTest {
protected:
    void SetUp() override
    {
        ChatPairTest::SetUp();
        bobChat = conversation;
        carol.open(server.baseUrl(), QStringLiteral("carol"));
        carolChat = befriend(carol);
        screenshot = writeScreenshot();
    }

    // The conversation Ann has with the friend she adds.
    ConversationID befriend(ChatInstallation& friendInstallation)
    {
        const UserID user = friendInstallation.model->identity()->userID;
        EXPECT_TRUE(runTask(ann.model->addFriend(user.hex())));
        std::optional<ConversationID> found;
        EXPECT_TRUE(waitUntil([&] {
            for (const ConversationRecord& c : ann.model->conversations()) {
                if (c.peerUserID == user)
                    found = c.convID;
            }
            return found.has_value();
        }));
        return found.value_or(ConversationID::random());
    }

    QUrl writeScreenshot()
    {
        QImage image(160, 100, QImage::Format_RGB32);
        image.fill(QColor(30, 160, 90));
        return TemporaryScreenshotFolder::write(image, root()).value_or(QUrl());
    }
    QString root() const { return scratch.filePath(QStringLiteral("screenshots")); }
    static bool exists(const QUrl& url) { return QFileInfo::exists(url.toLocalFile()); }

    // Images that reached this installation from Ann, in its conversation with her.
    static int imagesReceived(ChatInstallation& receiver)
    {
        int count = 0;
        for (const ConversationRecord& c : receiver.model->conversations()) {
            for (const MessageRecord& m : receiver.model->store().fetchMessagesBefore(c.convID, std::nullopt, 50))
                count += !m.outgoing && m.kind == QStringLiteral("image") ? 1 : 0;
        }
        return count;
    }
    // The next upload of a file is refused by the server.
    void refuseNextUpload()
    {
        server.control()->failCalls(QStringLiteral("POST"), QStringLiteral("/v1/blobs"), 400, QStringLiteral("bad_request"));
    }

    ChatInstallation carol;
    ConversationID bobChat;
    ConversationID carolChat;
    TempFolder scratch;
    QUrl screenshot;
};

} // namespace tessarin::test
