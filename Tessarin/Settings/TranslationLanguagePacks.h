#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessarin {

// The on-device translation languages and the packs a language pair needs. Nothing on this
// system translates on the device, so the system's answer is that no pack can be installed.
class TranslationLanguagePacks {
public:
    // `unavailable`: there is no translation service at all, whatever the pair.
    enum class Status { installed, supported, unsupported, unavailable };

    virtual ~TranslationLanguagePacks() = default;
    // Language identifiers ("zh-Hans", "en"), in the service's order; may be empty.
    virtual QCoro::Task<QStringList> supportedLanguages() = 0;
    virtual QCoro::Task<Status> status(QString source, QString target) = 0;
    // Fetches what the pair needs; throws a std::exception whose what() tells why it did not.
    virtual QCoro::Task<void> prepare(QString source, QString target) = 0;

    static std::shared_ptr<TranslationLanguagePacks> system();
    // The service's languages with `chosen` added, without duplicates, sorted by identifier
    // ("de" before "en", "ko" before "zh-Hans"), so a choice is always one of the entries.
    static QStringList languageList(QStringList supported, const QStringList& chosen);
};

} // namespace tessarin
