/*
 * Turns the kind of a failure into a translated sentence for the user, and keeps that sentence as
 * UTF-8 for what().
 */
#include "Tessarin/Platform/Speech/VoiceTranscriptionError.h"

#include <QCoreApplication>

namespace tessarin {

// description() reads m_kind, which is declared before m_utf8 and so already set here. what()
// returns a pointer into m_utf8, valid as long as this object; its language is fixed now, while
// description() translates anew at each call.
VoiceTranscriptionError::VoiceTranscriptionError(Kind kind, QString systemText)
    : m_kind(kind), m_systemText(std::move(systemText)), m_utf8(description().toUtf8())
{
}

QString VoiceTranscriptionError::description() const
{
    switch (m_kind) {
    case Kind::failed:
        return QCoreApplication::translate("VoiceTranscriptionError", "未能识别语音，请重试。");
    case Kind::permissionDenied:
        return QCoreApplication::translate("VoiceTranscriptionError",
                                           "请在系统设置的「隐私与安全性 → 语音识别」中允许 Tessarin。");
    case Kind::unavailable:
        return QCoreApplication::translate("VoiceTranscriptionError", "当前语音识别语言不可用。");
    case Kind::onDeviceUnavailable:
        return QCoreApplication::translate("VoiceTranscriptionError", "当前语言的本机语音识别不可用，未上传音频。");
    case Kind::timedOut:
        break;
    }
    return QCoreApplication::translate("VoiceTranscriptionError", "语音转文字超时，请重试。");
}

} // namespace tessarin
