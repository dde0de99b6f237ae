#pragma once

#include "Tessarin/Model/DeviceAuthenticator.h"
#include "Tessarin/Platform/Auth/PamPasswordCheck.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tessarin {

// Unlocks with the desktop login password: our own dialog asks for it, PAM (service
// "tessarin") checks it off the main thread, and the password is wiped after use.
class LoginPasswordAuthenticator final : public DeviceAuthenticator {
public:
    // Asks for the password; none when the user cancelled or the prompt was withdrawn.
    using Prompt = std::function<QCoro::Task<std::optional<QByteArray>>(QString reason, std::stop_token stop)>;

    explicit LoginPasswordAuthenticator(QString service = QStringLiteral("tessarin"), Prompt prompt = {});

    QCoro::Task<bool> authenticate(QString reason, std::stop_token stop) override;

    // The dialog prompt over the active window; a stop closes it.
    static QCoro::Task<std::optional<QByteArray>> askInDialog(QString reason, std::stop_token stop);
    // "未解锁：" is put in front by the model.
    static QString description(PamPasswordCheck::Outcome outcome);

private:
    QString m_service;
    Prompt m_prompt;
};

} // namespace tessarin
