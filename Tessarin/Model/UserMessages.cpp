/*
 * Turns a caught exception into one sentence for the user. userMessageFor() logs the exception's
 * own text at debug level, then classify() tries the known error types in turn with dynamic_cast
 * and picks a text by the error's kind. An error that no branch answers ends in genericText. Fixed
 * texts are looked up by their Chinese wording in the "AppModel" context, which localizedText()
 * and AppModelText share.
 */
#include "Tessarin/Model/UserMessages.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "Tessarin/Model/FavoriteActionError.h"
#include "Tessarin/Model/MediaGallery.h"
#include "Tessarin/Model/SessionServiceErrors.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/KeyStore/KeyStoreError.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Messaging/AttachmentError.h"
#include "TessarinKit/Session/SessionError.h"
#include "TessarinStorage/ChatStore/ContactPreferencesError.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QCoreApplication>

#include <algorithm>

namespace tessarin {

namespace {
// Counted in the characters of UserCharacters, not in UTF-16 units; a longer server message is
// cut.
constexpr qsizetype serverMessageLimit = 120;
// And at most this many UTF-16 units: one letter under a megabyte of marks is a single character,
// and laying it out froze every screen that showed it for seconds.
constexpr qsizetype serverMessageUnitLimit = 2000;

// Only marked for translation here: a constant is set up before any translator is installed, so
// localizedText() looks it up at each use.
const char* const genericText = QT_TRANSLATE_NOOP("AppModel", "操作未完成，请重试。");

// A server sentence without a single Chinese character in a Chinese window: the server answered
// in another language, and a person reading Chinese is better served by the client's own text.
bool inOtherLanguage(const QString& text)
{
    // A probe for the interface language: tr() gives back its key when no translator has a text
    // for it, so an unchanged sentence means the interface is Chinese. In any other interface the
    // server's text is shown whatever its language.
    const bool chineseInterface = AppModelText::tr("请求未完成，请稍后重试。") == QStringLiteral("请求未完成，请稍后重试。");
    if (!chineseInterface)
        return false;
    // Characters from U+3400 to U+9FFF, CJK punctuation and full-width forms all count as Chinese,
    // so "请重试 (502)" passes while "Bad gateway" does not. Empty text counts as another language.
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
    });
}

// The text of the first error type in the table that the error belongs to; generic otherwise.
QString classify(const std::exception& error)
{
    if (const auto* api = dynamic_cast<const APIClient::APIError*>(&error)) {
        switch (api->kind()) {
        case APIClient::APIError::Kind::http:
            if (!api->message().isEmpty()) {
                // The unit limit comes first, so the character cut below works on a short text
                // however long the message is.
                const QString head = UserCharacters::headWithin(api->message(), serverMessageUnitLimit);
                // The cut message serves as a translation key itself: a known server sentence
                // comes out in the interface language, an unknown one unchanged.
                const QString shown =
                    QCoreApplication::translate("AppModel", UserCharacters::left(head, serverMessageLimit).toUtf8().constData());
                if (!inOtherLanguage(shown))
                    return shown;
            }
            // Reached with an empty message or one in another language.
            return AppModelText::tr("请求未完成，请稍后重试。");
        case APIClient::APIError::Kind::transport:
            return AppModelText::tr("当前网络不可用，请检查网络设置。");
        case APIClient::APIError::Kind::decoding:
            return AppModelText::tr("服务响应异常，请稍后重试。");
        case APIClient::APIError::Kind::unauthorized:
            return AppModelText::tr("会话已失效，请重新登录");
        }
    }
    if (const auto* session = dynamic_cast<const SessionError*>(&error)) {
        switch (session->kind()) {
        case SessionError::Kind::identityChanged:
            return AppModelText::tr("联系人安全码已变更，请核对后再发送。");
        case SessionError::Kind::notGroupMember:
            return AppModelText::tr("你已不在此群聊中，无法发送消息。");
        case SessionError::Kind::groupChainBroken:
            return AppModelText::tr("群成员信息校验失败，请稍后重试。");
        case SessionError::Kind::notConnected:
            return AppModelText::tr("当前网络不可用，请检查网络设置。");
        case SessionError::Kind::accountGone:
            return AppModelText::tr("对方的账号已不存在，消息无法送达。");
        // Kinds without a text of their own end here and are not tried against the later types.
        default:
            return localizedText(genericText);
        }
    }
    if (const auto* keys = dynamic_cast<const KeyStoreError*>(&error)) {
        if (keys->kind() == KeyStoreError::Kind::status)
            return AppModelText::tr("无法读取钥匙串中的账号密钥。账号与聊天记录仍在本机，请点「重试」，"
                                 "并在系统弹窗中输入系统登录密码后选择「始终允许」。");
        return localizedText(genericText);
    }
    if (const auto* logout = dynamic_cast<const LogoutError*>(&error)) {
        switch (logout->kind()) {
        case LogoutError::Kind::lastDevice:
            return AppModelText::tr("这是账号下最后一台设备，退出将永久注销账号，聊天身份无法恢复。");
        case LogoutError::Kind::needsNetwork:
            return AppModelText::tr("连不上服务器，无法安全退出，请联网后重试");
        case LogoutError::Kind::incomplete:
            return AppModelText::tr("已退出，但这些本机数据未能清除：%1").arg(logout->steps().join(QStringLiteral("、")));
        case LogoutError::Kind::goneUnconfirmed:
            return AppModelText::tr("服务器称本机已不在这个账号中，这无法核实。退出会永久删除本机的账号密钥；"
                                    "如果本机其实是这个账号唯一的设备，这个账号将再也无法登入。");
        }
    }
    // These carry their own user texts.
    if (const auto* link = dynamic_cast<const LinkError*>(&error))
        return link->description();
    if (const auto* favorite = dynamic_cast<const FavoriteActionError*>(&error))
        return favorite->description();
    if (const auto* gallery = dynamic_cast<const MediaGalleryLoadError*>(&error))
        return gallery->description();
    if (const auto* preferences = dynamic_cast<const ContactPreferencesError*>(&error))
        return preferences->description();
    // A file that moved away or the seal refuses can never be sent: asking to retry would mislead.
    if (const auto* attachment = dynamic_cast<const AttachmentError*>(&error)) {
        // Other attachment kinds leave this block without a return and go on to the checks below.
        if (attachment->kind() == AttachmentError::Kind::notAFile)
            return AppModelText::tr("找不到这个文件，它可能已被移动或删除");
    }
    if (const auto* codec = dynamic_cast<const BlobCodec::CodecError*>(&error)) {
        if (codec->kind() == BlobCodec::CodecError::Kind::tooLarge)
            return AppModelText::tr("文件超过 200 MB，无法发送");
        if (codec->kind() == BlobCodec::CodecError::Kind::emptyFile)
            return AppModelText::tr("不能发送空文件");
    }
    if (const auto* proto = dynamic_cast<const ProtoError*>(&error)) {
        if (proto->kind() == ProtoError::Kind::linkHelloMismatch)
            return AppModelText::tr("两段链接数据不一致，可能有人在中间冒充，请重新链接");
    }
    return localizedText(genericText);
}
} // namespace

// The context must stay "AppModel", the one genericText is marked with: a text looked up under
// another context would come back untranslated.
QString localizedText(const char* text)
{
    return QCoreApplication::translate("AppModel", text);
}

QString userMessageFor(const std::exception& error)
{
    if (log::operation().isDebugEnabled())
        qCDebug(log::operation).noquote() << "Operation error:" << privateValue(QString::fromUtf8(error.what()));
    return classify(error);
}

} // namespace tessarin
