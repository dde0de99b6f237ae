#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Moments/MomentLinkPreview.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tessarin;

// This suite does not link the web pages, and no module lies beside it: the preview says so and
// still hands the link to the browser.
TEST(MomentLinkPreviewWithoutEngineTest, ThePanelSaysThePageCannotBeShownAndTheBrowserStillOpensTheLink)
{
    const QUrl url(QStringLiteral("https://example.com/a"));
    MomentLinkPreview preview(url, [] {});
    preview.show();
    EXPECT_EQ(preview.webView(), nullptr);
    EXPECT_TRUE(preview.errorPanel()->isVisible());
    EXPECT_EQ(preview.errorPanel()->descriptionLabel()->text(), QStringLiteral("无法载入网页组件。"));
    preview.reloadButton()->click();
    preview.backButton()->click();
    QUrl launched;
    preview.setLauncher([&](const QUrl& address) {
        launched = address;
        return true;
    });
    preview.browserButton()->click();
    EXPECT_EQ(launched, url);
}
