#pragma once

#include "Tessarin/Calls/MicrophoneModeSystem.h"

#include <QObject>
#include <QString>

#include <memory>

class QSettings;

namespace tessarin {

// The system's active microphone mode for the call screen, and the one-time invitation to turn
// on voice isolation. One instance, owned by the application model. Main thread.
class MicrophoneModeMonitor : public QObject {
    Q_OBJECT
public:
    // Set once the invitation was made; never reset.
    static constexpr const char* promptedKey = "call.voiceIsolationPrompted";

    // Without a system the mode is standard and nothing is offered.
    explicit MicrophoneModeMonitor(QSettings& settings, std::shared_ptr<MicrophoneModeSystem> system = {},
                                   QObject* parent = nullptr);

    MicrophoneMode mode() const { return m_mode; }
    // Reads the system's mode again; observers hear only of a real change.
    void refresh();
    // Offers the system's panel once, unless voice isolation is already on.
    void promptIfNeeded();
    bool hasPanel() const;
    void showPanel();

    QString label() const { return label(m_mode); }
    static QString label(MicrophoneMode mode);

signals:
    void modeChanged();

private:
    MicrophoneMode readMode() const;

    QSettings& m_settings;
    std::shared_ptr<MicrophoneModeSystem> m_system;
    MicrophoneMode m_mode;
};

} // namespace tessarin
