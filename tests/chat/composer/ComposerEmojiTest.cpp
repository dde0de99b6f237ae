/*
 * Follows an emoji from the picker panel into the message text. The composer opens the panel on a
 * toggle, a choice in the picker inserts the symbol and closes the panel, and the events in
 * between must be processed before the result is checked.
 */
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Editor/MessageEditor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

void settle()
{
    // Work posted while one pass runs can be picked up by the next, so a single pass might stop
    // too early.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(ComposerEmoji, ChosenEmojiGoesInAtTheCaretAndClosesThePanel)
{
    Composer composer(nullptr, nullptr, nullptr);
    composer.resize(600, 200);
    composer.show();
    settle();
    composer.toggleEmojiPanel();
    ASSERT_TRUE(composer.emojiPopover());
    EXPECT_TRUE(composer.emojiPopover()->isVisible());
    auto* picker = composer.emojiPopover()->findChild<EmojiPicker*>();
    ASSERT_TRUE(picker);
    // Recording a recent emoji stands for choosing it: the composer inserts the symbol and drops
    // the panel.
    picker->recordRecent(EmojiCatalogue::catalog()[0]);
    settle();
    EXPECT_FALSE(composer.emojiPopover());
    composer.insertEmoji(EmojiCatalogue::catalog()[0].symbol);
    settle();
    // Two copies are expected: one from the picker's choice, one from the direct insertEmoji()
    // call, which works with the panel closed.
    EXPECT_EQ(composer.editor()->text(), EmojiCatalogue::catalog()[0].symbol.repeated(2));

    composer.toggleEmojiPanel();
    composer.toggleEmojiPanel();
    settle();
    EXPECT_FALSE(composer.emojiPopover());
}

} // namespace
