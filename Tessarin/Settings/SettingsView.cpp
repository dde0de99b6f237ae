/*
 * Joins a column of page rows to a scrolled detail pane. A click on a row goes to select(), which
 * records the choice, syncs the rows' checked state, discards the old scroll area and puts a fresh
 * page from makePage() into a new one. Pages receive their collaborators at construction, so the
 * shell services should be set before a page that takes them is chosen; setShellServices() updates
 * only an account page already on show. The sidebar's width follows the interface language
 * separately.
 */
#include "Tessarin/Settings/SettingsView.h"

#include "Tessarin/Design/TokenBackground.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Services/DirectUpdater.h"
#include "Tessarin/Settings/AboutSettingsView.h"
#include "Tessarin/Settings/AccountSettingsView.h"
#include "Tessarin/Settings/GeneralSettingsView.h"
#include "Tessarin/Settings/NotificationSettingsView.h"
#include "Tessarin/Settings/PluginSettingsView.h"
#include "Tessarin/Settings/SettingsSidebarRow.h"
#include "Tessarin/Settings/ShortcutSettingsView.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace tessarin {

namespace {
constexpr int sidebarWidth = 180;
constexpr int englishSidebarWidth = 220;
} // namespace

SettingsView::SettingsView(AppPreferences* preferences, AppModel* model, ProfileAvatarStore* avatarStore,
                           QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_model(model), m_avatarStore(avatarStore),
      m_sidebar(new TokenBackground(DesignTokens::panelBackground())),
      m_detailPane(new TokenBackground(DesignTokens::contentBackground()))
{
    setMinimumSize(680, 560);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* rows = new QVBoxLayout(m_sidebar);
    rows->setContentsMargins(0, 40, 0, 0);
    rows->setSpacing(0);
    for (SettingsPage page : SettingsPages::allCases()) {
        auto* row = new SettingsSidebarRow(page);
        row->setChecked(page == m_selection);
        // clicked fires for user clicks but not for setChecked(), so select() can update the rows
        // without calling itself again.
        connect(row, &SettingsSidebarRow::clicked, this, [this, page] { select(page); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    rows->addStretch(1);
    layout->addWidget(m_sidebar);

    auto* detailLayout = new QVBoxLayout(m_detailPane);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_detailPane, 1);

    updateSidebarWidth();
    if (m_preferences)
        connect(m_preferences, &AppPreferences::valuesChanged, this, &SettingsView::updateSidebarWidth);
    // m_selection already equals account here, but m_detail is still null, so select() gets past
    // its early return and builds the first page.
    select(SettingsPage::account);
}

void SettingsView::setShellServices(AppShortcutController* shortcuts, DirectUpdater* updater)
{
    m_shortcuts = shortcuts;
    m_updater = updater;
    // The constructor has already built the account page without a shortcut controller, so the
    // lock arming is handed over here; for pages built later makePage() does it.
    if (auto* account = qobject_cast<AccountSettingsView*>(m_page.data()); account && m_shortcuts)
        account->setLockArming(m_shortcuts->lockArming());
}

QWidget* SettingsView::sidebar() const { return m_sidebar; }

// Indexes by enum value, so allCases() must list the pages in declaration order: plugins, the
// fifth page, is row 4. An index past the end gives null.
SettingsSidebarRow* SettingsView::sidebarRow(SettingsPage page) const { return m_rows.value(int(page)); }

void SettingsView::updateSidebarWidth()
{
    const AppInterfaceLanguage language =
        m_preferences ? m_preferences->values().interfaceLanguage : AppInterfaceLanguage::system;
    // The preference is resolved to a concrete language first, so the system setting also gets the
    // wider column when it resolves to en.
    const bool english = InterfaceLanguage::resolvedLanguageCode(language) == QLatin1String("en");
    m_sidebar->setFixedWidth(english ? englishSidebarWidth : sidebarWidth);
}

void SettingsView::select(SettingsPage page)
{
    if (page == m_selection && m_detail)
        return;
    m_selection = page;
    for (SettingsSidebarRow* row : m_rows)
        row->setChecked(row->page() == page);
    // A new scroll area for every page: each one starts at its top.
    if (m_detail) {
        // Deletion waits for the event loop, so code of the old page still on the call stack can
        // finish; hide() takes it off screen at once.
        m_detailPane->layout()->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_detail = new QScrollArea;
    m_detail->setFrameShape(QFrame::NoFrame);
    m_detail->setWidgetResizable(true);
    m_detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detail->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* padding = new QVBoxLayout(content);
    padding->setContentsMargins(40, 36, 40, 36);
    m_page = makePage(page);
    if (m_page)
        padding->addWidget(m_page);
    // The stretch takes the spare height, so a short page stays at the top.
    padding->addStretch(1);
    m_detail->setWidget(content);
    m_detailPane->layout()->addWidget(m_detail);
}

QWidget* SettingsView::makePage(SettingsPage page)
{
    switch (page) {
    case SettingsPage::notifications:
        return new NotificationSettingsView(m_preferences);
    case SettingsPage::shortcuts:
        return new ShortcutSettingsView(m_preferences, m_shortcuts);
    case SettingsPage::plugins:
        return new PluginSettingsView;
    case SettingsPage::about:
        return new AboutSettingsView(m_preferences, m_updater);
    case SettingsPage::account: {
        auto* account = new AccountSettingsView(m_preferences, m_model, m_avatarStore);
        if (m_shortcuts)
            account->setLockArming(m_shortcuts->lockArming());
        return account;
    }
    case SettingsPage::general:
        return new GeneralSettingsView(m_preferences);
    }
    // Reached only for a value outside the enum; select() then shows an empty pane.
    return nullptr;
}

void SettingsView::mousePressEvent(QMouseEvent* event)
{
    // Presses that no control took move the window.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        // The window system runs the drag from here on. It needs the native window, which exists
        // only once it has been created, hence the check on windowHandle().
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace tessarin
