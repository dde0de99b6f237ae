/*
 * Turns each failure kind into a translated sentence for the user and stores that sentence as
 * UTF-8 for what(). The detail text stays out of both and is reachable through text() alone.
 */
#include "TessarinKit/DeviceLink/LinkError.h"

#include <QCoreApplication>

namespace tessarin {

// m_what is built by calling description(), which reads m_kind, so m_kind has to be initialised
// first.
LinkError::LinkError(Kind kind, QString text)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_what(description().toUtf8())
{
}

QString LinkError::description() const
{
    switch (m_kind) {
    case Kind::malformedPayload:
        return QCoreApplication::translate("LinkError", "账号材料损坏，请重新链接。");
    case Kind::alreadyRegistered:
        return QCoreApplication::translate("LinkError", "本机已有账号，无法作为新设备链接。");
    case Kind::timedOut:
        return QCoreApplication::translate("LinkError", "等待超时，请重新扫码链接。");
    case Kind::cancelled:
        return QCoreApplication::translate("LinkError", "设备链接已取消。");
    case Kind::peerTooOld:
        return QCoreApplication::translate("LinkError", "新设备版本过旧，请先升级再链接");
    case Kind::qrAlreadyUsed:
        return QCoreApplication::translate("LinkError", "这个二维码已经用过，请在新设备上重新生成");
    case Kind::helloNotReceived:
        return QCoreApplication::translate("LinkError", "设备链接顺序异常，请重新链接。");
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace tessarin
