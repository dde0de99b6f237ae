/*
 * Keeps the comment input widget and the handling of outside clicks in step with the shared
 * interaction state. The list calls refresh() once its rows are placed, and the geometry is worked
 * out again from the state, the cell's layout and the row's rectangle; only the live bar and the
 * presentation it was made for are remembered. Text typed into the bar goes into the state's
 * drafts and comes back from there on the next refresh. Closing runs the other way: the state is
 * closed first, then dismissed() tells the list to lay out again.
 */
#include "Tessarin/Moments/MomentsFeedInteractionOverlay.h"

#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentInteractionDismissal.h"
#include "Tessarin/Moments/MomentsFeedList.h"

#include <QSettings>

namespace tessarin {

MomentsFeedInteractionOverlay::MomentsFeedInteractionOverlay(MomentsFeedList* list, MacMomentInteractionState* interaction)
    : QObject(list),
      m_list(list),
      m_interaction(interaction),
      m_dismissal(new MomentInteractionDismissal(list, this)),
      m_emojiLists(new EmojiListStore(new QSettings(this), this))
{
    // Worked out at each call, so the area follows rows that have moved since; with nothing open
    // it is an empty rectangle.
    m_dismissal->setArea([this] { return openArea().value_or(QRect()); });
    const auto close = [this] {
        m_interaction->close();
        emit dismissed();
    };
    m_dismissal->setOnOutside(close);
    m_dismissal->setOnEscape(close);
}

MomentsFeedInteractionOverlay::~MomentsFeedInteractionOverlay()
{
    // The bar is the list's child, not this object's, so it has to be deleted by hand; the guarded
    // pointer is null if the bar is already gone.
    delete m_commentBar;
}

void MomentsFeedInteractionOverlay::refresh()
{
    refreshCommentBar();
    refreshDismissal();
}

std::optional<QRect> MomentsFeedInteractionOverlay::openArea() const
{
    if (m_interaction->openPostID) {
        const QRect row = m_list->rowRect(*m_interaction->openPostID);
        const MomentCell* target = m_list->cell(*m_interaction->openPostID);
        if (row.isValid() && target)
            if (const auto menu = target->layout(row.width()).menu)
                return menu->translated(row.topLeft());
    }
    // Also reached when the open menu's post has no row or its layout has no menu box.
    if (m_interaction->commentTarget) {
        const QRect row = m_list->rowRect(m_interaction->commentTarget->postID);
        const MomentCell* target = m_list->cell(m_interaction->commentTarget->postID);
        if (row.isValid() && target)
            if (const auto bar = target->layout(row.width()).commentBar)
                return bar->translated(row.topLeft());
    }
    return std::nullopt;
}

void MomentsFeedInteractionOverlay::refreshDismissal()
{
    // A menu takes precedence over an input, and either counts only while its post is listed:
    // state left open on a removed post keeps the dismissal inactive.
    const bool menu = m_interaction->openPostID && m_list->cell(*m_interaction->openPostID);
    const bool input = !menu && m_interaction->commentTarget && m_list->cell(m_interaction->commentTarget->postID);
    MomentInteractionDismissal::Configuration configuration;
    if (menu) {
        configuration.trailingAllowance = MomentCellLayout::menuTrailingInset;
        configuration.allowsActionSwitch = true;
    }
    m_dismissal->setConfiguration(configuration);
    m_dismissal->setActive(menu || input);
}

void MomentsFeedInteractionOverlay::refreshCommentBar()
{
    const std::optional<MacMomentCommentTarget> target = m_interaction->commentTarget;
    const MomentCell* owner = target ? m_list->cell(target->postID) : nullptr;
    const QRect row = owner ? m_list->rowRect(target->postID) : QRect();
    // The bar's place in the list; none while no input is open.
    std::optional<QRect> area;
    if (owner)
        if (const std::optional<QRect> inRow = owner->layout(row.width()).commentBar)
            area = inRow->translated(row.topLeft());
    // Every opening gets a fresh bar: focus, emoji panel and insertion start over.
    if (m_commentBar && (!area || m_commentBarPresentation != m_interaction->presentationID)) {
        // Deletion waits for the event loop in case one of the bar's own handlers led here. The
        // pointer is cleared at once, or the check below would find the dying bar and reuse it.
        m_commentBar->hide();
        m_commentBar->deleteLater();
        m_commentBar.clear();
    }
    if (!area)
        return;
    if (!m_commentBar) {
        auto* bar = new MomentCommentBar(*m_emojiLists, m_list);
        // Copied into both handlers: a late edit is still filed under the target this bar was
        // opened for, and a send does nothing if that post has left the list.
        const MacMomentCommentTarget opened = *target;
        bar->setOnTextChanged([this, opened](const QString& text) { m_interaction->drafts.insert(opened, text); });
        bar->setOnSend([this, opened] {
            if (MomentCell* sender = m_list->cell(opened.postID))
                sender->controller()->sendComment();
        });
        m_commentBar = bar;
        m_commentBarPresentation = m_interaction->presentationID;
        emit commentBarOpened();
    }
    m_commentBar->setGeometry(*area);
    m_commentBar->setText(m_interaction->drafts.value(*target));
    m_commentBar->setReplyToName(m_interaction->replyToName);
    m_commentBar->setSending(m_interaction->sending.contains(*target));
    m_commentBar->setErrorMessage(m_interaction->failures.contains(*target)
                                      ? std::optional<QString>(m_interaction->failures.value(*target))
                                      : std::nullopt);
    m_commentBar->show();
}

} // namespace tessarin
