/*
 * Provides the translation service for a system without one: it supports no pair, lists no
 * languages and fails every translation with a message for the user.
 */
#include "Tessarin/Platform/Translation/TranslationService.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <stdexcept>

namespace tessarin {

namespace {

class UnavailableTranslation final : public TranslationService {
public:
    QCoro::Task<Availability> availability(QString, QString) override { co_return Availability::unsupported; }
    QCoro::Task<QString> translate(QString, std::optional<QString>, QString) override
    {
        // The timer gives the event loop a turn before the exception is thrown, so translate()
        // needs a running loop to finish.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw std::runtime_error(
            QCoreApplication::translate("MessageTranslationView", "本机没有可用的翻译服务。").toStdString());
    }
    QCoro::Task<QStringList> supportedLanguages() override { co_return QStringList(); }
};

} // namespace

std::shared_ptr<TranslationService> TranslationService::unavailable()
{
    return std::make_shared<UnavailableTranslation>();
}

} // namespace tessarin
