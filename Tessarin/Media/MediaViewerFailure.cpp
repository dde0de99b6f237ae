/*
 * Turns a failure kind, or an exception caught during a load or action, into the translated text a
 * viewer shows.
 */
#include "Tessarin/Media/MediaViewerFailure.h"

namespace tessarin {

// description() reads m_kind, so m_kind must stay declared before m_utf8. Keeping the bytes here
// lets what() return a pointer that lives as long as the exception.
MediaViewerFailure::MediaViewerFailure(Kind kind) : m_kind(kind), m_utf8(description().toUtf8()) {}

QString MediaViewerFailure::description() const
{
    switch (m_kind) {
    case Kind::unavailable:
        return tr("文件尚未下载或已不可用。");
    case Kind::invalidImage:
        return tr("无法读取这张图片。");
    case Kind::tooLarge:
        return tr("原图过大，无法在此处理。可以保存原文件或用“默认查看器”打开。");
    case Kind::encoding:
        return tr("无法生成图片，请重试。");
    case Kind::sourceOverwrite:
        return tr("请选择新的文件名，原文件不会被覆盖。");
    case Kind::photosDenied:
        return tr("未获得保存到照片的权限，请在系统设置中允许。");
    case Kind::photosNotConfigured:
        return tr("当前版本未配置照片保存权限。");
    }
    return {};
}

// `failure` must not be null. The two viewer types come before std::exception, their base, which
// would otherwise catch them first.
QString mediaViewerFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MediaViewerFailure& error) {
        return error.description();
    } catch (const MediaViewerFileError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return MediaViewerFailure(MediaViewerFailure::Kind::unavailable).description();
    }
}

} // namespace tessarin
