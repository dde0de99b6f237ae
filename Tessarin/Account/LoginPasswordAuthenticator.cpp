/*
 * Turns a password dialog and a PAM check into one awaitable unlock. authenticate awaits the
 * prompt, looks up the current user, runs the check on a worker thread and then either returns
 * true or throws an AuthenticationError with a text for the user. The default prompt opens a
 * dialog and suspends on DialogAnswer until it finishes, is destroyed or is withdrawn through the
 * stop token.
 */
#include "Tessarin/Account/LoginPasswordAuthenticator.h"

#include "Tessarin/Account/LoginPasswordDialog.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <coroutine>
#include <memory>
#include <utility>

namespace tessarin {

namespace {

// The dialog's result once it finished. A dialog destroyed without finishing (its window went
// under it) counts as rejected; that wait ends on the next turn, outside the destruction.
class DialogAnswer {
public:
    explicit DialogAnswer(QDialog* dialog) : m_dialog(dialog) {}
    // A dialog that is already gone needs no wait; the result keeps its initial Rejected.
    bool await_ready() const noexcept { return !m_dialog; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // Both signals can arrive for one dialog, as it is deleted after closing. On accept,
        // finished stores 1 and sets the flag; the later destroyed call sees the flag and returns.
        // Without it a coroutine handle would be resumed twice, and the result written into an
        // awaiter that may no longer exist.
        auto resumed = std::make_shared<bool>(false);
        auto resume = [waiter, resumed, result = &m_result](int value) {
            if (std::exchange(*resumed, true))
                return;
            *result = value;
            waiter.resume();
        };
        // The waiter resumes inside this signal, while the dialog still exists and can hand over
        // its password.
        QObject::connect(m_dialog, &QDialog::finished, m_dialog, resume);
        // The context is qApp because the dialog cannot receive anything once it is being
        // destroyed.
        QObject::connect(m_dialog, &QObject::destroyed, qApp, [resume] {
            QMetaObject::invokeMethod(qApp, [resume] { resume(QDialog::Rejected); }, Qt::QueuedConnection);
        });
    }
    int await_resume() const noexcept { return m_result; }

private:
    QPointer<QDialog> m_dialog;
    int m_result = QDialog::Rejected;
};

} // namespace

// An empty prompt selects the dialog; a given one replaces it without touching the check.
LoginPasswordAuthenticator::LoginPasswordAuthenticator(QString service, Prompt prompt)
    : m_service(std::move(service)), m_prompt(prompt ? std::move(prompt) : Prompt(&askInDialog))
{
}

QString LoginPasswordAuthenticator::description(PamPasswordCheck::Outcome outcome)
{
    switch (outcome) {
    case PamPasswordCheck::Outcome::accepted: return {};
    case PamPasswordCheck::Outcome::wrongPassword: return QApplication::translate("LoginPasswordAuthenticator", "密码不正确");
    case PamPasswordCheck::Outcome::accountUnusable:
        return QApplication::translate("LoginPasswordAuthenticator", "这个系统账号现在不能用来解锁");
    case PamPasswordCheck::Outcome::unavailable:
        return QApplication::translate("LoginPasswordAuthenticator", "本机的系统登录密码验证不可用");
    }
    // Reached by no listed outcome; a new one needs its own case, or its error would carry an
    // empty text.
    return {};
}

QCoro::Task<std::optional<QByteArray>> LoginPasswordAuthenticator::askInDialog(QString reason, std::stop_token stop)
{
    QPointer<LoginPasswordDialog> dialog = new LoginPasswordDialog(reason, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once; the answer comes through the await below.
    dialog->open();
    // Closed on the next turn: the stop comes from inside the caller's own change of state.
    const std::stop_callback withdraw(stop, [dialog] {
        QMetaObject::invokeMethod(qApp, [dialog] {
            if (dialog)
                dialog->reject();
        }, Qt::QueuedConnection);
    });
    // If the stop was requested earlier, the callback ran during its construction, but its queued
    // reject comes after this wait has connected to the dialog.
    const int result = co_await DialogAnswer(dialog.data());
    std::optional<QByteArray> password;
    if (dialog && result == QDialog::Accepted)
        password = dialog->takePassword();
    co_return password;
}

QCoro::Task<bool> LoginPasswordAuthenticator::authenticate(QString reason, std::stop_token stop)
{
    // Suspend once first: this coroutine throws on several paths.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Cancelling and a withdrawn prompt both give no value and end in the same error; an empty
    // password is a value and goes on to the check.
    std::optional<QByteArray> password = co_await m_prompt(reason, stop);
    if (!password)
        throw AuthenticationError(QApplication::translate("LoginPasswordAuthenticator", "已取消"));
    const QString user = PamPasswordCheck::currentUser();
    if (user.isEmpty())
        throw AuthenticationError(description(PamPasswordCheck::Outcome::accountUnusable));
    // The worker reads the one copy, which is wiped here once the check returned.
    const QByteArray* secret = &*password;
    // The worker holds a bare pointer into this coroutine's frame, so password must stay alive and
    // unchanged until the await returns.
    QFuture<PamPasswordCheck::Outcome> check
        = QtConcurrent::run([service = m_service, user, secret] { return PamPasswordCheck::check(service, user, *secret); });
    const PamPasswordCheck::Outcome outcome = co_await check;
    // Comes before the outcome is looked at, so a refused password is wiped too. data() detaches a
    // shared array: with another copy of password around, this would wipe a fresh buffer and leave
    // the old one.
    sodium_memzero(password->data(), std::size_t(password->size()));
    if (outcome != PamPasswordCheck::Outcome::accepted)
        throw AuthenticationError(description(outcome));
    co_return true;
}

} // namespace tessarin
