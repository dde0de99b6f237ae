/*
 * Maps each kind of failed favorites operation to its translated text, which what() also returns
 * as UTF-8.
 */
#include "Tessarin/Model/FavoriteActionError.h"

#include "Tessarin/Model/UserMessages.h"

namespace tessarin {

// m_kind is declared before m_utf8 and so is set first; description() reads it while m_utf8 is
// being built.
FavoriteActionError::FavoriteActionError(Kind kind)
    : m_kind(kind)
    , m_utf8(description().toUtf8())
{
}

QString FavoriteActionError::description() const
{
    switch (m_kind) {
    case Kind::emptyText:
        return AppModelText::tr("收藏正文不能为空");
    case Kind::unsupportedKind:
        return AppModelText::tr("此类收藏不支持文本操作");
    case Kind::missingConversation:
        return AppModelText::tr("所选聊天已不存在");
    case Kind::missingMoment:
        return AppModelText::tr("这条朋友圈暂不可用");
    case Kind::missingMomentMedia:
        return AppModelText::tr("这项媒体暂不可用，请重试");
    }
    return {};
}

} // namespace tessarin
