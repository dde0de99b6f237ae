#pragma once

#include "Tessarin/Model/MomentItem.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

namespace tessarin {

// What the video tile of a post shows and does, from the video's download state and file. A
// file on disk wins over any state the record still carries.
class MomentVideoCard {
    Q_DECLARE_TR_FUNCTIONS(MomentVideoCard)

public:
    enum class Centre { play, failure, progress };
    enum class Click { open, retry, none };

    static Centre centre(const MomentVideoItem& video);
    // Opens the file when it is here; otherwise starts (or restarts) the download, except while
    // one is already running.
    static Click click(const MomentVideoItem& video);
    static QString failureText() { return tr("视频加载失败，点按重试"); }
    static QString progressText() { return tr("正在下载视频…"); }
    static QString accessibleName(const MomentVideoItem& video);
};

// The headline, summary and tooltip of a post's link card.
class MomentLinkCard {
    Q_DECLARE_TR_FUNCTIONS(MomentLinkCard)

public:
    // The title when there is one, else the address's host, else the address as written.
    static QString headline(const MomentLinkPayload& link);
    static std::optional<QString> summary(const MomentLinkPayload& link);
    static QString toolTip(bool usesDefaultBrowser);
};

} // namespace tessarin
