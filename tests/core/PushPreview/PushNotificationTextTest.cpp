/*
 * Checks which words a notification shows for a verified preview, given the account's policy and
 * the cached sender. The result is three strings: the sender or group, the sender's name within a
 * group, and the message text. Each row changes a fresh direct message in one respect or a few and
 * states the whole result.
 */
#include "TessarinCore/PushPreview/PushNotificationText.h"

#include "TessarinCore/PushPreview/PushCacheRecords.h"
#include "TessarinCore/PushPreview/VerifiedPushPreview.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessarin;
using Policy = PushCacheAccount::PreviewPolicy;

namespace {
// The hex form of this id is the key under which a row stores the cached name of the conversation.
const ConversationID group = ConversationID::fromBytes(QByteArray(16, '\x0c'));

struct Case {
    const char* label;
    std::function<void(VerifiedPushPreview&, PushCacheAccount&, PushCacheSender&)> setup;
    PushNotificationText expected;
};
} // namespace

TEST(PushNotificationTextTest, FollowsThePreviewPolicy)
{
    // Stands in for the message text whenever the policy withholds it, also where names may still
    // be shown.
    const QString hidden = QStringLiteral("你收到了一条新消息");
    // An empty cached name counts as none, so the sender falls back to the name in the preview,
    // ming. The labels by kind are used only when there is no body: kind 4 without one gives the
    // voice label, but with an empty body the text stays empty. Kinds 1 and 5 share the general
    // label.
    const Case cases[] = {
        {"switched off", [](auto&, auto& a, auto&) { a.enabled = false; }, {"Tessarin", "", hidden}},
        {"hidden", [](auto&, auto& a, auto&) { a.previewPolicy = Policy::hidden; }, {"Tessarin", "", hidden}},
        {"direct, cached name", [](auto&, auto&, auto&) {}, {"阿明", "", "你好"}},
        {"direct, empty cached name", [](auto&, auto&, auto& s) { s.displayName = QString(); }, {"ming", "", "你好"}},
        {"names in a named group",
         [](auto& p, auto& a, auto&) {
             // In a group the first string is the group's name and the sender moves to the second.
             p.isGroup = true;
             a.previewPolicy = Policy::names;
             a.conversationNames = QMap<QString, QString>{{group.hex(), QStringLiteral("周末爬山")}};
         },
         {"周末爬山", "阿明", hidden}},
        {"group name from the preview",
         [](auto& p, auto&, auto&) {
             // Nothing is cached for this conversation, so the name carried by the preview is
             // used.
             p.isGroup = true;
             p.groupName = QStringLiteral("家人");
         },
         {"家人", "阿明", "你好"}},
        {"group without any name",
         [](auto& p, auto& a, auto&) {
             // Both sources hold an empty name, which leads to the general word for a group chat.
             p.isGroup = true;
             p.groupName = QString();
             a.conversationNames = QMap<QString, QString>{{group.hex(), QString()}};
         },
         {"群聊", "阿明", "你好"}},
        {"voice without body", [](auto& p, auto&, auto&) { p.body.reset(); p.kind = 4; }, {"阿明", "", "[语音]"}},
        {"kind 5 without body", [](auto& p, auto&, auto&) { p.body.reset(); p.kind = 5; }, {"阿明", "", "[消息]"}},
        {"kind 1 without body", [](auto& p, auto&, auto&) { p.body.reset(); p.kind = 1; }, {"阿明", "", "[消息]"}},
        {"image without body", [](auto& p, auto&, auto&) { p.body.reset(); p.kind = 2; }, {"阿明", "", "[图片]"}},
        {"file without body", [](auto& p, auto&, auto&) { p.body.reset(); p.kind = 3; }, {"阿明", "", "[文件]"}},
        {"missed call", [](auto& p, auto&, auto&) { p.body.reset(); p.kind = 6; }, {"阿明", "", "未接来电"}},
        {"call invitation", [](auto& p, auto&, auto&) { p.body.reset(); p.kind = 7; }, {"阿明", "", "邀请你语音通话"}},
        {"empty body", [](auto& p, auto&, auto&) { p.body = QString(); p.kind = 4; }, {"阿明", "", ""}},
    };
    // New objects for each row keep changes from leaking into the next. Their defaults matter: the
    // row that changes nothing expects the full text, so a new account must be enabled with a
    // policy that shows it.
    for (const Case& c : cases) {
        VerifiedPushPreview preview;
        preview.senderName = QStringLiteral("ming");
        preview.body = QStringLiteral("你好");
        preview.conversationID = group;
        PushCacheAccount account;
        PushCacheSender sender;
        sender.displayName = QStringLiteral("阿明");
        c.setup(preview, account, sender);
        EXPECT_EQ(PushNotificationText::make(preview, account, sender), c.expected) << c.label;
    }
}
