/*
 * Wraps the device check in one that remembers a pass, so the model's own unlocks and the question
 * asked before a lock share one flag. requestLock first awaits confirmUnlockPossible, which
 * answers at once when a check has passed and otherwise runs the wrapped check. The outcome is a
 * locked model or a warning banner. The flag starts false with each LockArming, and nothing here
 * sets it back.
 */
#include "Tessarin/Model/LockArming.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/UserMessages.h"

#include <QPointer>

namespace tessarin {

class LockArming::Remembering final : public DeviceAuthenticator {
public:
    Remembering(std::shared_ptr<DeviceAuthenticator> check, std::function<void()> onPass)
        : m_check(std::move(check)), m_onPass(std::move(onPass))
    {
    }

    QCoro::Task<bool> authenticate(QString reason, std::stop_token stop) override
    {
        // Copies held by the coroutine itself: nothing after the co_await touches a member, so
        // this object may go while the check runs.
        std::shared_ptr<DeviceAuthenticator> check = m_check;
        std::shared_ptr<bool> passed = m_passed;
        std::function<void()> onPass = m_onPass;
        QCoro::Task<bool> asking = check->authenticate(reason, stop);
        const bool confirmed = co_await std::move(asking);
        if (confirmed) {
            *passed = true;
            if (onPass)
                onPass();
        }
        co_return confirmed;
    }
    bool passed() const { return *m_passed; }

private:
    std::shared_ptr<DeviceAuthenticator> m_check;
    std::function<void()> m_onPass;
    // Shared with the running checks: one may end after this object is gone.
    std::shared_ptr<bool> m_passed = std::make_shared<bool>(false);
};

// A null check is replaced by UnavailableAuthenticator, so m_check can be called without a test.
LockArming::LockArming(std::shared_ptr<DeviceAuthenticator> check, std::function<void()> passed)
    : m_remembering(std::make_shared<Remembering>(check ? std::move(check) : std::make_shared<UnavailableAuthenticator>(),
                                                  std::move(passed)))
{
}

std::shared_ptr<DeviceAuthenticator> LockArming::authenticator() const { return m_remembering; }

bool LockArming::unlockProven() const { return m_remembering->passed(); }

QCoro::Task<std::optional<QString>> LockArming::confirmUnlockPossible(std::stop_token stop)
{
    if (unlockProven())
        co_return std::nullopt;
    std::shared_ptr<Remembering> check = m_remembering;
    bool confirmed = false;
    std::optional<QString> refusal;
    try {
        QCoro::Task<bool> asking = check->authenticate(AppModelText::tr("请确认解锁时要用的系统登录密码。"), stop);
        confirmed = co_await std::move(asking);
    } catch (const DeviceAuthenticator::AuthenticationError& error) {
        refusal = error.description();
    } catch (const std::exception& error) {
        refusal = QString::fromUtf8(error.what());
    }
    if (confirmed)
        co_return std::nullopt;
    // A check that ends false without throwing leaves no refusal text and is reported as
    // cancelled.
    QString why = refusal.value_or(AppModelText::tr("已取消"));
    // The reason is set into a sentence that brings its own full stop (U+3002), so its trailing
    // ones are cut first.
    while (why.endsWith(QChar(0x3002)))
        why.chop(1);
    co_return AppModelText::tr("%1。只有能用系统登录密码解锁时才会锁定。").arg(why);
}

QCoro::Task<void> LockArming::requestLock(AppModel* model)
{
    if (!model || !model->phase().is(AppPhase::Kind::ready))
        co_return;
    // The model may be destroyed while the person is being asked; the guard then reads null.
    QPointer<AppModel> guard(model);
    QCoro::Task<std::optional<QString>> confirming = confirmUnlockPossible();
    const std::optional<QString> refusal = co_await std::move(confirming);
    if (!guard)
        co_return;
    if (refusal)
        guard->setBanner(AppBanner::warning(AppModelText::tr("未锁定：%1").arg(*refusal)));
    else
        guard->lock();
}

} // namespace tessarin
