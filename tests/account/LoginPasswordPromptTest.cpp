/*
 * Checks that waiting for the password dialog ends however the dialog does: with a typed answer,
 * by a stop request, or because the dialog was deleted. Each case starts the question as a
 * coroutine, looks for the dialog among the top-level widgets, acts on it, then waits until the
 * coroutine has finished and no dialog is left on screen.
 */
#include "Tessarin/Account/LoginPasswordAuthenticator.h"
#include "Tessarin/Account/LoginPasswordDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace tessarin::test {
namespace {

// An unanswered prompt also leaves password empty, so returned is what tells a prompt that came
// back without an answer from one still waiting.
struct PromptAnswer {
    bool returned = false;
    std::optional<QByteArray> password;
};

// The answer is held by reference across the wait, so it must outlive the task. The flag is set
// last, when the password is already in place.
QCoro::Task<void> askForPassword(std::stop_token stop, PromptAnswer& answer)
{
    answer.password = co_await LoginPasswordAuthenticator::askInDialog(QStringLiteral("解锁 Tessarin 并查看聊天记录。"), stop);
    answer.returned = true;
}

LoginPasswordDialog* openPasswordDialog()
{
    // Hidden dialogs are passed over, so nullptr can also mean one that is closed but not yet
    // deleted.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<LoginPasswordDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(LoginPasswordPromptTest, ThePromptReturnsWhenAnsweredWithdrawnOrGone)
{
    const struct {
        const char* name;
        std::function<void(LoginPasswordDialog*, std::stop_source&)> meanwhile;
        std::optional<QByteArray> password;
    } cases[] = {
        {"answered",
         [](LoginPasswordDialog* dialog, std::stop_source&) {
             QTest::keyClicks(dialog->passwordField(), QStringLiteral("s3cret"));
             QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
         },
         QByteArray("s3cret")},
        // The lock screen it was asked from no longer applies.
        {"withdrawn", [](LoginPasswordDialog*, std::stop_source& stop) { stop.request_stop(); }, std::nullopt},
        // Its window went under it without an answer.
        {"destroyed", [](LoginPasswordDialog* dialog, std::stop_source&) { delete dialog; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        PromptAnswer answer;
        QCoro::Task<void> asking = askForPassword(stop.get_token(), answer);
        LoginPasswordDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openPasswordDialog()) != nullptr; }, 5000));
        c.meanwhile(dialog, stop);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.returned; }, 5000));
        EXPECT_EQ(answer.password, c.password);
        EXPECT_TRUE(QTest::qWaitFor([] { return openPasswordDialog() == nullptr; }, 5000));
    }
}

} // namespace
} // namespace tessarin::test
