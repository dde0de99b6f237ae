#pragma once

#include "Tessarin/Model/AppPhase.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace tessarin {

class AppModel;
class AppPreferences;
class AppShortcutController;
class ClientVersionAdmission;
class DirectUpdater;
class ProfileAvatarStore;

// The settings window: the version gate while it blocks this build, a progress note until the
// model exists, the lock view while the account is locked, else the settings. Signing out
// closes it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        std::function<AppModel*()> model; // null until the model exists
        AppPreferences* preferences = nullptr;
        ClientVersionAdmission* admission = nullptr;
        DirectUpdater* updater = nullptr;
        AppShortcutController* shortcuts = nullptr;
        ProfileAvatarStore* avatarStore = nullptr; // the account page's avatar
        std::function<void()> retryPolicy; // the gate's retry
    };
    enum class Content { gate, loading, locked, settings };

    explicit SettingsWindow(Sources sources, QWidget* parent = nullptr);

    // Chooses the content again; the shell calls it when the model or the gate changes.
    void refresh();
    Content contentKind() const { return m_kind; }
    QWidget* content() const { return m_content; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void phaseChanged();
    void replaceContent(Content kind);
    // Builds the content again in the language just installed, on the page that was shown.
    void rebuildForLanguage();
    QWidget* makeContent(Content kind);

    Sources m_sources;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_content;
    Content m_kind = Content::loading;
    QPointer<AppModel> m_observed;
    AppPhase m_phase;
    bool m_rebuildQueued = false;
};

} // namespace tessarin
