/*
 * Refuses every unlock request with a message for the user, after first yielding once to the event
 * loop.
 */
#include "Tessarin/Model/DeviceAuthenticator.h"

#include "Tessarin/Model/UserMessages.h"

#include <QCoro/QCoroTimer>

namespace tessarin {

QCoro::Task<bool> UnavailableAuthenticator::authenticate(QString, std::stop_token)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw AuthenticationError(AppModelText::tr("本机没有可用的系统登录密码验证。"));
}

} // namespace tessarin
