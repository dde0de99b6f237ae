#include "Tessarin/Moments/MomentMediaCards.h"

#include <QUrl>

namespace tessarin {

MomentVideoCard::Centre MomentVideoCard::centre(const MomentVideoItem& video)
{
    if (video.localURL)
        return Centre::play;
    return video.state == 3 || video.state == 4 ? Centre::failure : Centre::progress;
}

MomentVideoCard::Click MomentVideoCard::click(const MomentVideoItem& video)
{
    if (video.localURL)
        return Click::open;
    return video.state == 1 ? Click::none : Click::retry;
}

QString MomentVideoCard::accessibleName(const MomentVideoItem& video)
{
    return video.localURL ? tr("播放朋友圈视频") : tr("下载朋友圈视频");
}

QString MomentLinkCard::headline(const MomentLinkPayload& link)
{
    if (link.title && !link.title->isEmpty())
        return *link.title;
    const QUrl url(link.url);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return link.url;
}

std::optional<QString> MomentLinkCard::summary(const MomentLinkPayload& link)
{
    if (link.summary && !link.summary->isEmpty())
        return link.summary;
    return std::nullopt;
}

QString MomentLinkCard::toolTip(bool usesDefaultBrowser)
{
    return usesDefaultBrowser ? tr("在默认浏览器打开链接") : tr("在应用内打开链接");
}

} // namespace tessarin
