/*
 * Checks the sentence that userMessageFor() gives the user for errors of the API, session, key
 * store, link, storage and attachment layers. Each table row holds a function that throws one
 * error; mapped() runs it, catches it as a plain std::exception and passes it on, so the mapping
 * has to find the concrete type behind the base reference. The result is compared with the row's
 * text.
 */
#include "Tessarin/Model/SessionServiceErrors.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/KeyStore/KeyStoreError.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Messaging/AttachmentError.h"
#include "TessarinKit/Session/SessionError.h"
#include "TessarinStorage/ChatStore/ContactPreferencesError.h"
#include "TessarinStorage/ChatStore/StoreError.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessarin {
namespace {

// The error is kept as a function that throws it, not as a stored std::exception, which would
// slice off the derived part that the mapping depends on.
struct Case {
    // Printed when the row fails, as the texts alone do not identify it: many rows share the
    // generic one.
    const char* name;
    std::function<void()> raise;
    QString text;
};

// Catches by reference to keep the dynamic type. Something thrown that is not a std::exception
// would pass through and fail the test.
QString mapped(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (const std::exception& error) {
        return userMessageFor(error);
    }
    // Reached when nothing was thrown. No row expects an empty text, so such a row fails instead
    // of passing unnoticed.
    return {};
}

// Also builds the server messages that some rows throw, so input and expected text are decoded in
// the same way.
QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// The type alone does not settle the text. KeyStoreError::status has its own sentence while
// notFound and unexpectedLength get the generic one, and CodecError names a file that is too large
// or empty but not a hash mismatch. A new error case therefore needs its own row even if its class
// is already here.
TEST(UserMessagesTest, EveryErrorMapsToItsText)
{
    // Expected wherever the error has no sentence of its own, including a bare std::runtime_error,
    // whose what() must not reach the user.
    const QString generic = t("操作未完成，请重试。");
    const QString network = t("当前网络不可用，请检查网络设置。");
    // Random ids go into the errors but into none of the expected texts, so a message that showed
    // one would fail.
    const UserID user = UserID::random();
    const ConversationID conversation = ConversationID::random();
    // Longer than the 120 characters kept of a server message: 200 are cut to 120, and a message
    // of exactly 120 stays whole.
    const QString longMessage = QString(200, QChar(0x6D88));
    // One character, laid out for seconds.
    const QString markedLetter = QString(QChar(0x6D88)) + QString(200000, QChar(0x0301));
    // The row under marks shows two limits at work. The letter and its 200000 combining marks make
    // one visible character, so a limit of 120 visible characters would let them all through; the
    // expected text stops at 2000 QChars, the letter and 1999 marks. The size in "file too large"
    // is 200 * 1024 * 1024 + 1, one byte over the limit. In "logout incomplete" the two names are
    // joined with the Chinese list comma before they fill the %1.
    const std::vector<Case> cases{
        {"http message", [] { throw APIClient::APIError::http(500, QStringLiteral("x"), t("名字已被占用")); }, t("名字已被占用")},
        {"http long", [&] { throw APIClient::APIError::http(400, {}, longMessage); }, longMessage.left(120)},
        {"http 120", [&] { throw APIClient::APIError::http(400, {}, longMessage.left(120)); }, longMessage.left(120)},
        {"http one letter under marks", [&] { throw APIClient::APIError::http(400, {}, markedLetter); },
         markedLetter.left(2000)},
        {"http empty", [] { throw APIClient::APIError::http(503, QStringLiteral("busy"), {}); }, t("请求未完成，请稍后重试。")},
        // A server answering in English never puts its sentence in the Chinese window.
        {"http english", [] { throw APIClient::APIError::http(409, QStringLiteral("username_taken"), t("user name already taken")); },
         t("请求未完成，请稍后重试。")},
        {"transport", [] { throw APIClient::APIError::transport(QStringLiteral("refused")); }, network},
        {"decoding", [] { throw APIClient::APIError::decoding(QStringLiteral("bad")); }, t("服务响应异常，请稍后重试。")},
        {"unauthorized", [] { throw APIClient::APIError::unauthorized(); }, t("会话已失效，请重新登录")},
        {"identityChanged", [&] { throw SessionError::identityChanged(user); }, t("联系人安全码已变更，请核对后再发送。")},
        {"notGroupMember", [&] { throw SessionError::notGroupMember(conversation); }, t("你已不在此群聊中，无法发送消息。")},
        {"groupChainBroken", [&] { throw SessionError::groupChainBroken(conversation, QStringLiteral("r")); },
         t("群成员信息校验失败，请稍后重试。")},
        {"notConnected", [] { throw SessionError::notConnected(); }, network},
        {"noVerifiedDevice", [&] { throw SessionError::noVerifiedDevice(user); }, generic},
        {"tooManyRecipients", [] { throw SessionError::tooManyRecipients(300); }, generic},
        {"notAGroup", [&] { throw SessionError::notAGroup(conversation); }, generic},
        {"notRegistered", [] { throw SessionError::notRegistered(); }, generic},
        {"keychain status", [] { throw KeyStoreError::status(-25308, QStringLiteral("adk")); },
         t("无法读取钥匙串中的账号密钥。账号与聊天记录仍在本机，请点「重试」，并在系统弹窗中输入系统登录密码后选择「始终允许」。")},
        {"keychain notFound", [] { throw KeyStoreError::notFound(QStringLiteral("adk")); }, generic},
        {"keychain length", [] { throw KeyStoreError::unexpectedLength(32, 3); }, generic},
        {"lastDevice", [] { throw LogoutError::lastDevice(); },
         t("这是账号下最后一台设备，退出将永久注销账号，聊天身份无法恢复。")},
        {"needsNetwork", [] { throw LogoutError::needsNetwork(); }, t("连不上服务器，无法安全退出，请联网后重试")},
        {"logout incomplete", [] { throw LogoutError::incomplete({QStringLiteral("vault"), QStringLiteral("keys")}); },
         t("已退出，但这些本机数据未能清除：%1").arg(QString::fromUtf8("vault、keys"))},
        {"link malformed", [] { throw LinkError::malformedPayload({}); }, t("账号材料损坏，请重新链接。")},
        {"link registered", [] { throw LinkError::alreadyRegistered(); }, t("本机已有账号，无法作为新设备链接。")},
        {"link timedOut", [] { throw LinkError::timedOut(); }, t("等待超时，请重新扫码链接。")},
        {"link cancelled", [] { throw LinkError::cancelled(); }, t("设备链接已取消。")},
        {"link peerTooOld", [] { throw LinkError::peerTooOld(); }, t("新设备版本过旧，请先升级再链接")},
        {"link qrAlreadyUsed", [] { throw LinkError::qrAlreadyUsed(); }, t("这个二维码已经用过，请在新设备上重新生成")},
        {"link hello", [] { throw LinkError::helloNotReceived(); }, t("设备链接顺序异常，请重新链接。")},
        {"proto hello mismatch", [] { throw ProtoError::linkHelloMismatch(); }, t("两段链接数据不一致，可能有人在中间冒充，请重新链接")},
        {"proto truncated", [] { throw ProtoError::truncated(); }, generic},
        {"store", [] { throw StoreError::locked(); }, generic},
        {"contact missing", [] { throw ContactPreferencesError(ContactPreferencesError::Kind::contactNotFound); },
         t("联系人不存在")},
        {"too many tags", [] { throw ContactPreferencesError(ContactPreferencesError::Kind::tooManyTags); },
         t("最多可设置 20 个标签")},
        {"tag too long", [] { throw ContactPreferencesError(ContactPreferencesError::Kind::tagTooLong); },
         t("每个标签最多 32 个字符")},
        {"file too large", [] { throw BlobCodec::CodecError::tooLarge(209715201); }, t("文件超过 200 MB，无法发送")},
        {"empty file", [] { throw BlobCodec::CodecError::emptyFile(); }, t("不能发送空文件")},
        {"sealed file damaged", [] { throw BlobCodec::CodecError::hashMismatch(); }, generic},
        {"file moved away", [] { throw AttachmentError::notAFile(QStringLiteral("/gone/notes.txt")); },
         t("找不到这个文件，它可能已被移动或删除")},
        {"attachment gone", [] { throw AttachmentError::gone(BlobID::random()); }, generic},
        {"image batch", [] { throw ImageBatchError(); }, generic},
        {"unavailable service", [] { throw ServiceUnavailableError(QStringLiteral("x")); }, generic},
        {"system error", [] { throw std::runtime_error("disk full"); }, generic},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide those after it.
    for (const Case& c : cases)
        EXPECT_EQ(mapped(c.raise), c.text) << c.name;
}

} // namespace
} // namespace tessarin
