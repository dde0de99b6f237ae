#include "Tessarin/Chat/Conversation/Composer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

class StyleChanges : public QObject {
public:
    explicit StyleChanges(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::StyleChange ? 1 : 0;
        return false;
    }
};

// The page hands the composer its draft again on every change of the conversation (a page of
// older messages is three): the button follows the draft, and is restyled only when its look
// changes, since restyling parses its style sheet and polishes it again.
TEST(ComposerSendButton, FollowsTheDraftAndIsRestyledOnlyWhenItsLookChanges)
{
    Composer composer(nullptr, nullptr, nullptr);
    composer.resize(600, 200);
    composer.show();
    QCoreApplication::processEvents();
    QPushButton* button = composer.sendButton();
    ASSERT_TRUE(button);
    const QString disabledSheet = button->styleSheet();
    StyleChanges changes(button);

    struct Step {
        const char* draft;
        bool enabled;
        bool restyled;
    };
    const Step steps[] = {
        {"", false, false},      {"你好", true, true}, {"你好", true, false}, {"你好呀", true, false},
        {"   ", false, true},    {"", false, false},   {"好", true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.draft);
        const int before = changes.count;
        composer.setText(QString::fromUtf8(step.draft));
        EXPECT_EQ(button->isEnabled(), step.enabled);
        EXPECT_EQ(changes.count > before, step.restyled);
        EXPECT_EQ(button->styleSheet() == disabledSheet, !step.enabled);
    }
}

} // namespace
