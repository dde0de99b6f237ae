#pragma once

#include "Tessarin/Design/MomentLinkActions.h"
#include "Tessarin/Shell/RailSheets.h"
#include "Tessarin/Shell/RootSection.h"
#include "TessarinCore/Connection/ChatConnectionState.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <vector>

class QDialog;
class QToolButton;

namespace tessarin {

class UIPerformanceMonitor;

class AppModel;
class Avatar;
class ProfileAvatarStore;

// One square rail button: a 24-point glyph on a 36-point plate, with an optional badge dot.
class RailButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Badge { none, unreadDot, reminderDot };
    RailButton(AppIcon icon, QWidget* parent = nullptr);
    void setSelectedLook(bool selected);
    bool selectedLook() const { return m_selected; }
    void setBadge(Badge badge);
    Badge badge() const { return m_badge; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    bool m_selected = false;
    Badge m_badge = Badge::none;
};

// The narrow strip at the left of the main window: own avatar, the four sections with their
// badges, the devices button and the more menu with the connection state.
class NavigationRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 60;

    // `monitor` times the switches the rail starts; none: they are not timed. `avatarStore`
    // holds the own avatar.
    NavigationRail(AppModel* model, UIPerformanceMonitor* monitor, ProfileAvatarStore* avatarStore, RailSheets sheets,
                   QWidget* parent = nullptr);

    RootSection selection() const { return m_selection; }
    // Sets the selection without any notice (the root view's binding).
    void setSelection(RootSection section);
    // A click on a section's button: reselect for the shown section, else a page-switch
    // notice and then the new selection.
    void select(RootSection section);

    RailButton* sectionButton(RootSection section) const { return m_buttons.value(section); }
    RailButton* devicesButton() const { return m_devices; }
    QToolButton* moreButton() const { return m_more; }
    Avatar* avatar() const { return m_avatar; }

    static int totalUnreadCount(const std::vector<ConversationRecord>& conversations);
    static QString connectionStateText(const ChatConnectionState& state);
    // Whether the discover reminder dot shows.
    bool showsMomentReminder() const;
    // The "我的朋友圈" sheet over the window, as the profile card's moments row opens it.
    void openOwnMoments();
    QDialog* ownMomentsSheet() const;
    // Where the links of that sheet go.
    void setMomentLinkActions(MomentLinkActions links) { m_momentLinks = std::move(links); }

signals:
    void selectionChanged(tessarin::RootSection section);
    void reselected();
    void devicesRequested();
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIdentity();
    void refreshBadges();
    void refreshSelection();

    AppModel* m_model;
    UIPerformanceMonitor* m_performanceMonitor;
    RailSheets m_sheets;
    RootSection m_selection = RootSection::chats;
    Avatar* m_avatar;
    QHash<RootSection, RailButton*> m_buttons;
    RailButton* m_devices;
    QToolButton* m_more;
    QPointer<QDialog> m_ownMoments;
    MomentLinkActions m_momentLinks;
};

} // namespace tessarin
