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
    // Asks for the password; none when the user cancelled.
    using Prompt = std::function<QCoro::Task<std::optional<QByteArray>>(QString reason)>;

    explicit LoginPasswordAuthenticator(QString service = QStringLiteral("tessarin"), Prompt prompt = {});

    QCoro::Task<bool> authenticate(QString reason) override;

    // The dialog prompt over the active window.
    static QCoro::Task<std::optional<QByteArray>> askInDialog(QString reason);
    // "未解锁：" is put in front by the model.
    static QString description(PamPasswordCheck::Outcome outcome);

private:
    QString m_service;
    Prompt m_prompt;
};

} // namespace tessarin
