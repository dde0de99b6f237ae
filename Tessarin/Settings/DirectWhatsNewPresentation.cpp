/*
 * Lays a dimming backdrop with the release notes card over the main content and blocks that
 * content meanwhile. All showing and closing goes through refresh, which compares what the updater
 * and the ready flag call for with what is on screen. The card's close callback just tells the
 * updater to dismiss the notes; the card goes when refresh runs next.
 */
#include "Tessarin/Settings/DirectWhatsNewPresentation.h"

#include "Tessarin/Services/DirectUpdater.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tessarin {

// Becomes a sibling of the content, so both share coordinates and disabling the content leaves the
// card usable. The final refresh covers notes the updater already holds.
DirectWhatsNewPresentation::DirectWhatsNewPresentation(DirectUpdater* updater, QWidget* content,
                                                       DirectWhatsNewCard::PageOpener openPage)
    : QWidget(content->parentWidget()), m_updater(updater), m_content(content), m_openPage(std::move(openPage))
{
    hide();
    content->installEventFilter(this);
    if (m_updater)
        connect(m_updater, &DirectUpdater::releaseNotesChanged, this, &DirectWhatsNewPresentation::refresh);
    refresh();
}

// Values other than exactly "light" or "dark" count as no override; appearance consults this just
// while notes are previewed.
std::optional<Appearance> DirectWhatsNewPresentation::previewAppearance()
{
    const QString value = qEnvironmentVariable("TESSARIN_DEBUG_WHATS_NEW_APPEARANCE");
    if (value == QLatin1String("light"))
        return Appearance::light;
    if (value == QLatin1String("dark"))
        return Appearance::dark;
    return std::nullopt;
}

void DirectWhatsNewPresentation::setMainReady(bool ready)
{
    if (ready == m_mainReady)
        return;
    m_mainReady = ready;
    refresh();
}

Appearance DirectWhatsNewPresentation::appearance() const
{
    if (m_updater && m_updater->previewingReleaseNotes()) {
        if (const auto forced = previewAppearance())
            return *forced;
    }
    return DesignTokens::appearanceOf(m_content ? m_content.data() : this);
}

void DirectWhatsNewPresentation::refresh()
{
    // A preview doesn't wait for the main content to be ready.
    const bool wanted = m_updater && m_updater->releaseNotes() && (m_mainReady || m_updater->previewingReleaseNotes());
    if (wanted == cardShown())
        return;
    if (!wanted) {
        // Closing runs inside the card's own handlers: it goes once they are done.
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
        hide();
        if (m_content)
            m_content->setEnabled(true);
        return;
    }
    m_card = new DirectWhatsNewCard(
        *m_updater->releaseNotes(), [updater = m_updater] {
            if (updater)
                updater->dismissReleaseNotes();
        },
        appearance(), m_openPage, this);
    // Disabled content takes neither keys nor clicks while the card is up; closing enables it
    // again.
    if (m_content)
        m_content->setEnabled(false);
    place();
    show();
    raise();
    m_card->show();
    // Shown once per installed update, even if the program quits with the card open.
    m_updater->consumeStoredReleaseNotes();
}

// The height must be fitted before the move, since centring uses it. At a width of 1000 the
// 560-point card starts at 220.
void DirectWhatsNewPresentation::place()
{
    if (!m_content)
        return;
    setGeometry(m_content->geometry());
    if (m_card) {
        m_card->fitWindowHeight(height());
        m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
    }
}

bool DirectWhatsNewPresentation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && cardShown())
        place();
    // The content still gets its own events; this only watches them.
    return QWidget::eventFilter(watched, event);
}

void DirectWhatsNewPresentation::paintEvent(QPaintEvent*)
{
    // Alpha 102 in dark and 51 in light, looked up at each paint, unlike the card's fixed colours.
    const double opacity = appearance() == Appearance::dark ? 0.4 : 0.2;
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(std::lround(opacity * 255))));
}

void DirectWhatsNewPresentation::mousePressEvent(QMouseEvent* event)
{
    // The backdrop swallows clicks: the content behind waits for the card.
    event->accept();
}

} // namespace tessarin
