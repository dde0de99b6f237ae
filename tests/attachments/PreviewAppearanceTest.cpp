/*
 * Loads a text file and then a Word document into one preview controller and reads back the
 * colours the page computes for them. showReady writes a file and waits for the ready state,
 * computed asks the page for a style, and the test compares that with the background the
 * controller was given. The order matters, since the switch from dark to light happens while the
 * text file is on screen.
 */
#include "Tessarin/Web/PreviewWebController.h"
#include "Tessarin/Web/PreviewWebPage.h"
#include "tests/attachments/OfficeFixtures.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

QString computed(QWebEnginePage* page, const QString& expression)
{
    std::optional<QString> result;
    page->runJavaScript(expression, [&result](const QVariant& value) { result = value.toString(); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    // The fallback text makes a script that did not answer within 10 seconds stand out in the
    // failed comparison, apart from an empty style value.
    return result.value_or(QStringLiteral("(no answer)"));
}

void showReady(PreviewWebController& controller, const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    controller.load(QUrl::fromLocalFile(file.fileName()), name);
    // The wait relies on load having set the state to loading before it returns. The second call
    // starts from the ready state of the first file and would otherwise stop at once, with the old
    // document on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state().kind != DocumentPreviewState::Kind::loading; }, 20000));
    ASSERT_EQ(controller.state(), DocumentPreviewState::ready());
}

} // namespace

// The page is drawn over the window's own background, which is opaque: a translucent page
// background left a real window's preview an empty grey. Text the document does not colour
// follows the appearance, also when it changes while the document is shown; docx paper stays.
TEST(PreviewAppearanceTest, ThePageFollowsTheWindowsAppearanceOverAnOpaqueBackground)
{
    QTemporaryDir dir;
    QWidget host;
    host.resize(600, 400);
    PreviewWebController controller;
    controller.view(&host)->resize(600, 400);
    host.show();
    EXPECT_EQ(controller.webPage()->backgroundColor().alpha(), 255);

    const QColor darkGrey(30, 30, 30), lightGrey(245, 245, 245);
    controller.setAppearance(true, darkGrey);
    showReady(controller, dir, QStringLiteral("notes.txt"), "第一行\n第二行");
    EXPECT_EQ(controller.webPage()->backgroundColor(), darkGrey);
    const QString body = QStringLiteral("getComputedStyle(document.body).");
    EXPECT_EQ(computed(controller.webPage(), body + "backgroundColor"), "rgba(0, 0, 0, 0)");
    EXPECT_EQ(computed(controller.webPage(), body + "color"), "rgba(255, 255, 255, 0.85)");

    controller.setAppearance(false, lightGrey);
    EXPECT_EQ(controller.webPage()->backgroundColor(), lightGrey);
    // The background above is read from the page object at once, but the text colour is computed
    // inside the page, so it is polled until it has changed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return computed(controller.webPage(), body + "color") == "rgb(31, 31, 31)"; }, 5000));

    controller.setAppearance(true, darkGrey);
    showReady(controller, dir, QStringLiteral("report.docx"), test::wordDocument(1));
    const QString paper = QStringLiteral("getComputedStyle(document.querySelector('section.docx')).");
    EXPECT_EQ(computed(controller.webPage(), "getComputedStyle(document.querySelector('.docx-wrapper')).backgroundColor"),
              "rgba(0, 0, 0, 0)")
        << "no band of its own around the pages";
    EXPECT_EQ(computed(controller.webPage(), paper + "backgroundColor"), "rgb(255, 255, 255)");
    EXPECT_NE(computed(controller.webPage(), paper + "color"), "rgba(255, 255, 255, 0.85)") << "dark text on the paper";
}
