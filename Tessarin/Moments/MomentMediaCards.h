#pragma once

#include "Tessarin/Design/WrappedLineCache.h"
#include "Tessarin/Model/MomentItem.h"

#include <QCoreApplication>
#include <QRect>
#include <QString>

#include <optional>

class QColor;
class QImage;
class QPainter;

namespace tessarin {

enum class Appearance;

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

    // The tile's pieces inside `tile`: the centre (glyph or label) and, when the length is
    // known, the badge in the bottom-trailing corner. The centre keeps clear of the badge.
    static QRect badgeRect(const QRect& tile, const MomentVideoItem& video);
    static QRect centreRect(const QRect& tile, const MomentVideoItem& video);
    // The poster (none leaves the dark base), the centre and the badge, clipped to the tile.
    static void paint(QPainter& painter, const QRect& tile, const MomentVideoItem& video, const QImage* poster);
};

// The headline, summary and tooltip of a post's link card.
class MomentLinkCard {
    Q_DECLARE_TR_FUNCTIONS(MomentLinkCard)

public:
    // The title when there is one, else the address's host, else the address as written.
    static QString headline(const MomentLinkPayload& link);
    static std::optional<QString> summary(const MomentLinkPayload& link);
    static QString toolTip(bool usesDefaultBrowser);

    static constexpr int padding = 8;
    static constexpr int iconBox = 46;
    static constexpr int height = iconBox + 2 * padding;
    static constexpr int maximumWidth = 420;
    // The tinted icon box at the leading edge and the text column beside it.
    static QRect iconRect(const QRect& card);
    static QRect textRect(const QRect& card);
    // The card's lines, wrapped and shaped once for the paints that follow: a peer's title and
    // summary of thousands of emoji took a quarter of a second at every paint.
    struct Texts {
        // Apart: a text shown is valid until its cache's next call.
        WrappedLineCache headline{1};
        WrappedLineCache summary{1};
    };
    static void paint(QPainter& painter, const QRect& card, const MomentLinkPayload& link, Appearance appearance,
                      const QColor& foreground, const QColor& secondary, Texts& texts);
};

} // namespace tessarin
