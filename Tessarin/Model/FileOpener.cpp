/*
 * Fails each open with an OpenError that carries text for the user, after yielding through a
 * zero-length timer.
 */
#include "Tessarin/Model/FileOpener.h"

#include "Tessarin/Model/UserMessages.h"

#include <QCoro/QCoroTimer>

namespace tessarin {

QCoro::Task<void> UnavailableFileOpener::open(QString)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw OpenError(AppModelText::tr("这个版本还不能用默认查看器打开文件。"));
}

} // namespace tessarin
