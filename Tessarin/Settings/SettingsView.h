#pragma once

#include "Tessarin/Settings/SettingsPage.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QHBoxLayout;

namespace tessarin {

class AppModel;
class AppPreferences;
class AppShortcutController;
class DirectUpdater;
class ProfileAvatarStore;
class SettingsSidebarRow;
class TokenBackground;

// The settings window's content: the page list on the left and the chosen page, scrolled,
// on the right. Every window starts on the account page; a page is made anew each time it is
// chosen. Dragging the background moves the window. Pages that act on the account reach it
// through `model`; without one they show what needs no account. `avatarStore` holds the
// account page's avatar; none: the default shows.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(AppPreferences* preferences, AppModel* model, ProfileAvatarStore* avatarStore,
                 QWidget* parent = nullptr);

    // The shell's shortcut controller and updater, for the shortcuts and About pages.
    void setShellServices(AppShortcutController* shortcuts, DirectUpdater* updater);

    SettingsPage selection() const { return m_selection; }
    void select(SettingsPage page);
    SettingsSidebarRow* sidebarRow(SettingsPage page) const;
    QWidget* sidebar() const;
    QScrollArea* detail() const { return m_detail; }
    // The page on show; null for a page this build does not have.
    QWidget* currentPage() const { return m_page; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateSidebarWidth();
    QWidget* makePage(SettingsPage page);

    QPointer<AppPreferences> m_preferences;
    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    QPointer<AppShortcutController> m_shortcuts;
    QPointer<DirectUpdater> m_updater;
    SettingsPage m_selection = SettingsPage::account;
    TokenBackground* m_sidebar;
    QList<SettingsSidebarRow*> m_rows;
    TokenBackground* m_detailPane;
    QScrollArea* m_detail = nullptr;
    QPointer<QWidget> m_page;
};

} // namespace tessarin
