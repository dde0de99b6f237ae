#pragma once

#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Model/AppPhase.h"
#include "Tessarin/Shell/DevicesPopover.h"
#include "Tessarin/Shell/FeatureSections.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootSection.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedLayout;

namespace tessarin {

class AppModel;
class AppPreferences;
class BannerView;
class CachedSectionView;
class ChatsSection;
class DevicesPopover;
class NavigationRail;
class ProfileAvatarStore;
class SectionContent;
class UIPerformanceMonitor;
struct ChatComposerHandover;

// The main window's content once the model exists: one screen per phase, and in the ready
// phase the navigation rail beside a rounded card that keeps the four sections alive, with a
// compact one-column layout below 780 points of width. `sections` makes the feature sections,
// the screens of the sign-in, unlock and revoked phases and the hooks that open the model's
// windows.
class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactThreshold = 780;

    // `monitor` times the section switches; none: they are not timed. `avatarStore` holds the
    // users' avatars.
    RootView(AppModel* model, AppPreferences* preferences, FeatureSections sections, UIPerformanceMonitor* monitor,
             ProfileAvatarStore* avatarStore, QWidget* parent = nullptr);
    ~RootView() override;

    static bool isCompactWidth(double width) { return width < compactThreshold; }

    RootSection section() const { return m_section; }
    void setSection(RootSection section);
    // The chats section, with the conversation rather than the list in the compact layout.
    void openChats();
    const SectionState& state() const { return m_state; }
    SectionContentRevision revision() const;
    // The screen shown for the current phase.
    QWidget* phaseScreen() const { return m_screen; }
    NavigationRail* rail() const { return m_rail; }
    CachedSectionView* sections() const { return m_sections; }
    ChatsSection* chatsSection() const;
    BannerView* banner() const { return m_banner; }
    DevicesPopover* devicesPopover() const { return m_devices; }
    // The rail's click on the section already shown.
    void handleReselect();
    void showDevicesPopover();
    // Links opened from the window: web pages go to the in-app page when the preferences say
    // not to use the default browser; everything else to the system. True when kept in the app.
    bool handleOpenURL(const QUrl& url);
    static bool opensInApp(const QUrl& url, bool useDefaultBrowser);
    // The "使用系统默认浏览器打开第三方网页" preference; without preferences links go to the browser.
    bool usesDefaultBrowser() const;

signals:
    void settingsRequested();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showPhase();
    // Builds the screen again in the language just installed, on the same section and
    // conversation, with the composer's text carried over.
    void rebuildForLanguage();
    QWidget* makeReadyLayout();
    SectionContent* makeSection(const QString& key);
    void updateSections();
    void refreshBanner();
    int bannerTop() const;
    void layoutBanner();
    void setCompact(bool compact);

    AppModel* m_model;
    AppPreferences* m_preferences;
    FeatureSections m_featureSections;
    UIPerformanceMonitor* m_performanceMonitor;
    ProfileAvatarStore* m_avatarStore;
    RootSection m_section = RootSection::chats;
    SectionState m_state;
    std::optional<AppPhase::Kind> m_shownPhase;
    QStackedLayout* m_stack;
    QPointer<QWidget> m_screen;
    QPointer<NavigationRail> m_rail;
    QPointer<CachedSectionView> m_sections;
    QPointer<QWidget> m_card;
    BannerView* m_banner;
    QPointer<DevicesPopover> m_devices;
    bool m_rebuildQueued = false;
    // The composer of the chats section built before the switch, until a new one is made.
    std::unique_ptr<ChatComposerHandover> m_composerHandover;
};

} // namespace tessarin
