/*
 * Supplies the system's answers on language packs: the languages are forwarded from the
 * translation service, the status is unavailable for every pair, and a preparation ends in an
 * exception.
 */
#include "Tessarin/Settings/TranslationLanguagePacks.h"

#include "Tessarin/Platform/Translation/TranslationService.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <stdexcept>

namespace tessarin {

namespace {

// The languages come from the message translation service the bubbles use, which has none here.
class SystemLanguagePacks final : public TranslationLanguagePacks {
public:
    QCoro::Task<QStringList> supportedLanguages() override
    {
        // The local copy keeps the service alive through the wait even if this object is destroyed
        // first.
        std::shared_ptr<TranslationService> service = m_service;
        co_return co_await service->supportedLanguages();
    }
    QCoro::Task<Status> status(QString, QString) override { co_return Status::unavailable; }
    QCoro::Task<void> prepare(QString, QString) override
    {
        // The zero sleep gives the event loop a turn, so the failure reaches the caller after its
        // own call has returned.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw std::runtime_error(
            QCoreApplication::translate("MessageTranslationView", "本机没有可用的翻译服务。").toStdString());
    }

private:
    std::shared_ptr<TranslationService> m_service = TranslationService::unavailable();
};

} // namespace

QStringList TranslationLanguagePacks::languageList(QStringList supported, const QStringList& chosen)
{
    // With {"ko", "en"} supported and {"zh-Hans", "en"} chosen, sorting gives en, en, ko, zh-Hans,
    // and the result is en, ko, zh-Hans.
    supported.append(chosen);
    std::sort(supported.begin(), supported.end());
    supported.removeDuplicates();
    return supported;
}

std::shared_ptr<TranslationLanguagePacks> TranslationLanguagePacks::system()
{
    return std::make_shared<SystemLanguagePacks>();
}

} // namespace tessarin
