/*
 * Lays out the help sheet with short, long, Chinese and English texts and measures the labels,
 * since a label lower than its wrapped text needs would cut lines off. Each table row gets a fresh
 * sheet with its own paragraphs, spacing and width.
 */
#include "Tessarin/Settings/SettingsInfoSheet.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tessarin;

// Every paragraph gets the height its lines take at the sheet's width, in either language, and
// "完成" stays below them inside the sheet.
TEST(SettingsInfoSheetTest, EveryParagraphIsShownWhole)
{
    const QString english = QStringLiteral("The microphone left of the input box is for system dictation; the sound-wave "
                                           "button beside Send records a voice message, which you can cancel or send.");
    struct Case {
        const char* name;
        QStringList paragraphs;
        int spacing, width;
    };
    const Case cases[] = {
        {"one short line", {QStringLiteral("设置保存在这台电脑。")}, 18, 460},
        {"Chinese paragraphs", {QString::fromUtf8("左侧选择聊天、通讯录、收藏或发现。进入会话后输入文字并发送，也可拖入图片和文件。").repeated(2),
                                QString::fromUtf8("在联系人资料中核对安全码。添加新设备时，用已登录设备扫码，并核对两端确认码后迁移。")},
         18, 460},
        {"English paragraphs", {english, english, english, english}, 18, 460},
        {"a long paragraph in a narrow sheet", {english.repeated(6)}, 16, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsInfoSheet sheet(QStringLiteral("Tessarin 使用帮助"), c.paragraphs, c.spacing, c.width);
        sheet.show();
        // Label sizes are only worth measuring once the sheet is on screen and its layout has run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        int shown = 0;
        for (const QLabel* label : sheet.findChildren<QLabel*>()) {
            // Word wrap marks the paragraphs; other labels, such as a title, are passed over.
            if (!label->wordWrap())
                continue;
            ++shown;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(20).toStdString();
        }
        // Without this count the loop would also pass if it had found no paragraph to measure.
        EXPECT_EQ(shown, c.paragraphs.size());
        EXPECT_TRUE(sheet.rect().contains(sheet.doneButton()->geometry()));
    }
}
