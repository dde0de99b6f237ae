/*
 * Shows one screen for each application phase and, when ready, the rail beside the section card.
 * showPhase swaps the screen in a stacked layout, and makeReadyLayout supplies the rail and a
 * section cache that obtains its contents from makeSection. Navigation, window width, text size
 * and the selected conversation change m_section or m_state, after which updateSections passes the
 * section key and a hash of revision() to the cache. The banner floats above all this and is
 * positioned by hand. A language change clears m_shownPhase and runs showPhase again, while
 * m_section and m_state carry over.
 */
#include "Tessarin/Shell/RootView.h"

#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/Conversation/ChatComposerHandover.h"
#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Moments/MomentLinkOpener.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/UIPerformanceMonitor.h"
#include "Tessarin/Shell/BannerView.h"
#include "Tessarin/Shell/DevicesPopover.h"
#include "Tessarin/Shell/LockCurtain.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/SectionPlaceholder.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>

namespace tessarin {

namespace {

// The section card's distance from the window's top and bottom edges.
constexpr int cardInset = 4;

// The rounded card the sections sit in, inset on the rail background.
class SectionCard : public QWidget {
public:
    explicit SectionCard(QWidget* content)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        // Unlike painted corners, a mask also cuts off what child widgets draw there. It is fixed
        // in pixels, so each resize has to build it again.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// A missing maker and a maker that returns null both end in a blank widget, so showPhase has
// something to put in the stack.
QWidget* madeScreen(const FeatureSections::Screen& make)
{
    QWidget* screen = make ? make() : nullptr;
    return screen ? screen : new QWidget;
}

QWidget* loadingScreen()
{
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->addStretch(1);
    layout->addWidget(new Spinner(20), 0, Qt::AlignHCenter);
    auto* label = new QLabel(QCoreApplication::translate("tessarin::RootView", "正在载入…"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    layout->addStretch(1);
    return screen;
}

} // namespace

// The model must not be null, as it is used unchecked throughout; preferences and monitor may be.
RootView::RootView(AppModel* model, AppPreferences* preferences, FeatureSections sections,
                   UIPerformanceMonitor* monitor, ProfileAvatarStore* avatarStore,
                   QWidget* parent)
    : QWidget(parent), m_model(model), m_preferences(preferences), m_featureSections(std::move(sections)),
      m_performanceMonitor(monitor), m_avatarStore(avatarStore),
      m_stack(new QStackedLayout(this)),
      m_banner(new BannerView(this))
{
    setMinimumSize(500, 560);
    // The banner is a child outside the stacked layout, so it has to be sized, moved and raised
    // explicitly.
    m_banner->hide();
    if (m_preferences)
        m_state.textScale = chatTextScale(m_preferences->values().fontStep);
    connect(m_banner, &BannerView::closeRequested, this, [this] { m_model->setBanner(std::nullopt); });
    connect(m_model, &AppModel::phaseChanged, this, &RootView::showPhase);
    connect(m_model, &AppModel::bannerChanged, this, &RootView::refreshBanner);
    connect(m_model, &AppModel::chatNavigationRequestChanged, this, [this] {
        // Set before setSection, which already runs updateSections; in the other order the cache
        // would first get a revision that may still ask for the chat list.
        m_state.compactShowsChatList = false;
        setSection(RootSection::chats);
        updateSections();
    });
    connect(m_model, &AppModel::selectedConversationChanged, this, [this] {
        // Clearing the selection leaves the flag alone, so it does not by itself bring the chat
        // list back.
        if (m_model->selectedConversation())
            m_state.compactShowsChatList = false;
        updateSections();
    });
    if (m_preferences) {
        connect(m_preferences, &AppPreferences::valuesChanged, this, [this] {
            m_state.textScale = chatTextScale(m_preferences->values().fontStep);
            updateSections();
        });
    }
    if (m_featureSections.attachHooks)
        m_featureSections.attachHooks(*this);
    // The parent owns the curtain, so no pointer is kept. Its connection comes after showPhase's,
    // and Qt calls slots in connection order: the lock screen is in place before other windows
    // hide, and the ready layout exists before they return.
    new LockCurtain(m_model, this);
    showPhase();
}

RootView::~RootView() = default;

// Null without a section cache, and also when a placeholder stands in for the chats, since the
// cast then fails.
ChatsSection* RootView::chatsSection() const
{
    return m_sections ? qobject_cast<ChatsSection*>(m_sections->host(RootSections::rawValue(RootSection::chats)))
                      : nullptr;
}

// State that a section should follow has to be included here, otherwise the hash given to the
// cache does not change with it.
SectionContentRevision RootView::revision() const
{
    return {m_state.compact, m_state.compactShowsChatList, m_state.compactNavigationReset,
            m_model->selectedConversation(), m_state.textScale};
}

// Going from ready to ready does nothing, while a second failure builds a new screen so that its
// message shows.
void RootView::showPhase()
{
    const AppPhase phase = m_model->phase();
    // Failed screens differ by their message; every other phase keeps its screen.
    if (m_shownPhase == phase.kind && phase.kind != AppPhase::Kind::failed)
        return;
    m_shownPhase = phase.kind;
    if (m_screen) {
        m_stack->removeWidget(m_screen);
        // Deletion is deferred because the phase may change from inside a click on this screen, as
        // with the retry button, which must outlive its own signal.
        m_screen->deleteLater();
    }
    QWidget* screen = nullptr;
    switch (phase.kind) {
    case AppPhase::Kind::loading: screen = loadingScreen(); break;
    case AppPhase::Kind::onboarding: screen = madeScreen(m_featureSections.onboarding); break;
    case AppPhase::Kind::relogin: screen = madeScreen(m_featureSections.relogin); break;
    case AppPhase::Kind::locked: screen = madeScreen(m_featureSections.locked); break;
    case AppPhase::Kind::revoked: screen = madeScreen(m_featureSections.revoked); break;
    case AppPhase::Kind::failed: {
        auto* failed = new ContentUnavailableView(tr("无法启动"), AppIcon::alertTriangle, labelPreview(phase.message));
        connect(failed->addAction(tr("重试")), &QPushButton::clicked, m_model, [model = m_model] { model->start(); });
        screen = failed;
        break;
    }
    case AppPhase::Kind::ready: screen = makeReadyLayout(); break;
    }
    m_screen = screen;
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    if (phase.kind == AppPhase::Kind::ready) {
        // resizeEvent passes the width on only in the ready phase, so a resize made on the unlock
        // screen is caught up with here. updateSections still has to follow, as setCompact returns
        // early when the mode is unchanged.
        setCompact(isCompactWidth(width()));
        updateSections();
    }
    refreshBanner();
}

QWidget* RootView::makeReadyLayout()
{
    auto* ready = new QWidget;
    auto* row = new QHBoxLayout(ready);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    m_rail = new NavigationRail(m_model, m_performanceMonitor, m_avatarStore, m_featureSections.rail);
    // Restores the section after a rebuild. It comes before the connections, so the signal it may
    // emit does not reach setSection while the layout is half built.
    m_rail->setSelection(m_section);
    m_rail->setMomentLinkActions(momentLinkActions(m_model, m_preferences));
    connect(m_rail, &NavigationRail::selectionChanged, this, [this](RootSection s) { setSection(s); });
    connect(m_rail, &NavigationRail::reselected, this, &RootView::handleReselect);
    connect(m_rail, &NavigationRail::devicesRequested, this, &RootView::showDevicesPopover);
    connect(m_rail, &NavigationRail::settingsRequested, this, &RootView::settingsRequested);
    row->addWidget(m_rail);
    m_sections = new CachedSectionView([this](const QString& key) { return makeSection(key); });
    auto* cardColumn = new QVBoxLayout;
    cardColumn->setContentsMargins(0, cardInset, 0, cardInset);
    m_card = new SectionCard(m_sections);
    cardColumn->addWidget(m_card);
    row->addLayout(cardColumn, 1);
    return ready;
}

SectionContent* RootView::makeSection(const QString& key)
{
    // An unknown key falls back to the chats.
    const RootSection section = RootSections::fromRawValue(key).value_or(RootSection::chats);
    const FeatureSections::Maker* maker = nullptr;
    switch (section) {
    case RootSection::contacts: maker = &m_featureSections.contacts; break;
    case RootSection::discover: maker = &m_featureSections.discover; break;
    case RootSection::favorites: maker = &m_featureSections.favorites; break;
    case RootSection::chats: break;
    }
    if (maker)
        return *maker ? (*maker)(*this) : new SectionPlaceholder(section);
    ChatsSection* chats = m_featureSections.chats ? m_featureSections.chats(*this) : nullptr;
    if (!chats)
        return new SectionPlaceholder(section);
    // The handover waits in the member until the chats section is next made, which may be well
    // after the rebuild if another section is showing. Moving it out hands it to that section
    // alone.
    if (m_composerHandover)
        chats->adoptComposer(std::move(m_composerHandover));
    connect(chats, &ChatsSection::conversationOpened, this, [this] {
        m_state.compactShowsChatList = false;
        updateSections();
    });
    connect(chats, &ChatsSection::backRequested, this, [this] {
        m_state.compactShowsChatList = true;
        updateSections();
    });
    return chats;
}

void RootView::openChats()
{
    m_state.compactShowsChatList = false;
    setSection(RootSection::chats);
}

// Works from either side. A click has already changed the rail, so only the update runs. From
// openChats with contacts showing, the rail differs, its setSelection emits, and this method is
// entered again with equal values; that inner call stops there and both reach updateSections.
void RootView::setSection(RootSection section)
{
    m_section = section;
    if (m_rail && m_rail->selection() != section)
        m_rail->setSelection(section);
    updateSections();
}

void RootView::updateSections()
{
    // The cache alone is not proof of readiness: the old layout lives on for a while after the
    // phase has changed, until its deferred deletion.
    if (!m_sections || m_model->phase().kind != AppPhase::Kind::ready)
        return;
    m_sections->update(RootSections::rawValue(m_section), revision().hash(), m_section == RootSection::favorites);
    const auto page = UIPerformancePages::fromRawValue(RootSections::rawValue(m_section));
    if (page && m_performanceMonitor)
        m_performanceMonitor->markLaidOut(*page);
}

void RootView::handleReselect()
{
    if (!m_state.compact)
        return;
    // The counter makes the revision differ even when the chat list is already showing, so a
    // repeated click on the same section still reaches it. In a wide window a reselect has no
    // effect.
    ++m_state.compactNavigationReset;
    m_state.compactShowsChatList = true;
    updateSections();
}

void RootView::setCompact(bool compact)
{
    // Dragging the window edge sends many resize events; only one that crosses the compact limit
    // updates the sections.
    if (compact == m_state.compact)
        return;
    m_state.compact = compact;
    updateSections();
}

void RootView::showDevicesPopover()
{
    if (!m_rail)
        return;
    if (!m_devices) {
        m_devices = new DevicesPopover(m_model, this);
        connect(m_devices, &DevicesPopover::addDeviceRequested, this, [this] { m_model->deviceLink().beginDeviceLink(false); });
    }
    m_devices->popUp(m_rail->devicesButton());
}

bool RootView::opensInApp(const QUrl& url, bool useDefaultBrowser)
{
    return momentLinkOpensInApp(url, useDefaultBrowser);
}

bool RootView::usesDefaultBrowser() const
{
    return !m_preferences || m_preferences->values().useDefaultBrowser;
}

bool RootView::handleOpenURL(const QUrl& url)
{
    return openMomentLink(*m_model, usesDefaultBrowser(), url);
}

void RootView::refreshBanner()
{
    const auto banner = m_model->banner();
    // The model keeps a banner that arrives in another phase; showPhase calls this method at its
    // end, so it appears once the ready layout is up.
    const bool show = banner && m_model->phase().kind == AppPhase::Kind::ready;
    if (!show) {
        m_banner->hide();
        return;
    }
    m_banner->setBanner(*banner);
    // Placed before it is shown, so it does not flash at its former position.
    layoutBanner();
    m_banner->show();
    m_banner->raise();
}

int RootView::bannerTop() const
{
    if (!m_card)
        return 12;
    // Under the shown section's header row, which holds its controls (the list's ⊕, the chat's
    // call and more buttons): a banner that stays until closed never hides one of them. A
    // connection notice above the row moves the row, and the banner with it.
    int headerBottom = cardInset + ChatHeaderBar::barHeight;
    // Starts from the normal header height and lets each visible button that begins above the
    // current limit push it down. Buttons that start lower belong to the content and are ignored.
    for (const QAbstractButton* button : m_card->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        const QRect frame(button->mapTo(this, QPoint()), button->size());
        // QRect::bottom() is the last row inside the frame, hence the + 1: a button at top 10 with
        // height 36 has bottom() 45 and ends at 46.
        if (frame.top() < headerBottom)
            headerBottom = std::max(headerBottom, frame.bottom() + 1);
    }
    return headerBottom + 8;
}

// Centres the banner in the space right of the rail, at most 560 wide and with at least 12 free on
// each side. At a width of 1000 it is 560 wide at x = 60 + (940 - 560) / 2 = 250; at 500 it is 416
// wide at x = 72.
void RootView::layoutBanner()
{
    const int left = m_rail ? NavigationRail::width : 0;
    const int available = width() - left - 24;
    const int bannerWidth = std::min(available, 560);
    m_banner->setFixedWidth(bannerWidth);
    // The width is fixed first, so the height is worked out for that width.
    m_banner->adjustSize();
    m_banner->move(left + (width() - left - bannerWidth) / 2, bannerTop());
}

void RootView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Installing a translator sends more than one change: build once, after them, and never
    // while a widget of the old screen is still delivering a signal.
    if (event->type() == QEvent::LanguageChange && !m_rebuildQueued) {
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(this, &RootView::rebuildForLanguage, Qt::QueuedConnection);
    }
}

void RootView::rebuildForLanguage()
{
    // Reset at the start, so a language change arriving during the rebuild can queue another one.
    m_rebuildQueued = false;
    if (!m_shownPhase)
        return;
    // The sign-in and unlock screens keep what is being typed; they follow at the next phase.
    const AppPhase::Kind kind = *m_shownPhase;
    if (kind == AppPhase::Kind::onboarding || kind == AppPhase::Kind::relogin || kind == AppPhase::Kind::locked)
        return;
    // Must happen before showPhase discards the section. An empty result leaves m_composerHandover
    // untouched, so one still waiting from an earlier rebuild is not lost.
    if (ChatsSection* chats = chatsSection()) {
        if (std::unique_ptr<ChatComposerHandover> handover = chats->handOverComposer())
            m_composerHandover = std::move(handover);
    }
    // The popover is a child of this view, not of the screen, so replacing the screen would leave
    // it in the old language.
    if (m_devices) {
        m_devices->close();
        m_devices->deleteLater();
    }
    if (m_screen)
        m_screen->hide();
    // Without this, showPhase would see the same phase and return early.
    m_shownPhase.reset();
    showPhase();
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_model->phase().kind == AppPhase::Kind::ready)
        setCompact(isCompactWidth(event->size().width()));
    if (m_banner->isVisible())
        layoutBanner();
}

void RootView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool ready = m_model->phase().kind == AppPhase::Kind::ready;
    // When ready, the gaps around the card take the rail's colour, so rail and margins read as one
    // surface.
    p.fillRect(rect(), (ready ? DesignTokens::railBackground() : DesignTokens::contentBackground()).in(this));
}

} // namespace tessarin
