#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tessarin {

// On-device translation. Nothing on this system translates Chinese on the device, so the
// production service answers unsupported for every pair and lists no languages; no text ever
// leaves the device.
class TranslationService {
public:
    enum class Availability { installed, supported, unsupported };

    virtual ~TranslationService() = default;
    virtual QCoro::Task<Availability> availability(QString text, QString target) = 0;
    // Translates; a pack that is not installed is fetched first.
    virtual QCoro::Task<QString> translate(QString text, std::optional<QString> source, QString target) = 0;
    virtual QCoro::Task<QStringList> supportedLanguages() = 0;

    static std::shared_ptr<TranslationService> unavailable();
};

} // namespace tessarin
