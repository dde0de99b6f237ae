#include "Tessarin/Model/GroupChainWarning.h"

#include "Tessarin/Model/BannerName.h"
#include "Tessarin/Model/UserMessages.h"

namespace tessarin {

QString groupChainWarning(const QString& title, const QString& reason)
{
    // The title is the members' text, of any length and direction: the warning must stay readable.
    return AppModelText::tr("⚠️ 群「%1」的成员记录校验不通过：%2。在恢复之前请勿发送敏感内容。").arg(bannerName(title), reason);
}

} // namespace tessarin
