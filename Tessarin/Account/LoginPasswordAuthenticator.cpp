#include "Tessarin/Account/LoginPasswordAuthenticator.h"

#include "Tessarin/Account/LoginPasswordDialog.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

namespace tessarin {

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
    return {};
}

QCoro::Task<std::optional<QByteArray>> LoginPasswordAuthenticator::askInDialog(QString reason)
{
    QPointer<LoginPasswordDialog> dialog = new LoginPasswordDialog(reason, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QByteArray> password;
    if (dialog && result == QDialog::Accepted)
        password = dialog->takePassword();
    co_return password;
}

QCoro::Task<bool> LoginPasswordAuthenticator::authenticate(QString reason)
{
    // Suspend once first: this coroutine throws on several paths.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    std::optional<QByteArray> password = co_await m_prompt(reason);
    if (!password)
        throw AuthenticationError(QApplication::translate("LoginPasswordAuthenticator", "已取消"));
    const QString user = PamPasswordCheck::currentUser();
    if (user.isEmpty())
        throw AuthenticationError(description(PamPasswordCheck::Outcome::accountUnusable));
    // The worker reads the one copy, which is wiped here once the check returned.
    const QByteArray* secret = &*password;
    QFuture<PamPasswordCheck::Outcome> check
        = QtConcurrent::run([service = m_service, user, secret] { return PamPasswordCheck::check(service, user, *secret); });
    const PamPasswordCheck::Outcome outcome = co_await check;
    sodium_memzero(password->data(), std::size_t(password->size()));
    if (outcome != PamPasswordCheck::Outcome::accepted)
        throw AuthenticationError(description(outcome));
    co_return true;
}

} // namespace tessarin
