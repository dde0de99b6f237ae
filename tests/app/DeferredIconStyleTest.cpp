#include "Tessarin/Design/DeferredIconStyle.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace deferred_icon_style_test {

bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// The menu bar's arrow is asked for as a window is made; reading it had every image format
// plugin loaded before the first window.
TEST(DeferredIconStyleTest, TheToolBarArrowsAreReadWhenFirstDrawnAndLookTheSame)
{
    // Each case runs in a process of its own under ctest; in one process with the others, an
    // earlier case may have loaded the plugins already.
    const bool loadedBefore = imagePluginLoaded();
    DeferredIconStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStyle::StandardPixmap arrows[] = {QStyle::SP_ToolBarHorizontalExtensionButton,
                                             QStyle::SP_ToolBarVerticalExtensionButton};
    QList<QIcon> icons;
    for (const QStyle::StandardPixmap arrow : arrows)
        icons.append(style.standardIcon(arrow));
    if (!loadedBefore)
        EXPECT_FALSE(imagePluginLoaded());
    for (qsizetype n = 0; n < icons.size(); ++n) {
        EXPECT_FALSE(icons[n].isNull());
        EXPECT_EQ(icons[n].pixmap(16).toImage(), fusion->standardIcon(arrows[n]).pixmap(16).toImage());
    }
}

} // namespace deferred_icon_style_test
} // namespace tessarin::test
