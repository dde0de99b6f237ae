#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUuid>

#include <optional>

namespace tessarin {

class EmojiListStore;
class MomentCommentBar;
class MomentInteractionDismissal;
class MomentsFeedList;
struct MacMomentInteractionState;

// What lies over a feed's rows while a post's menu or comment input is open: the comment bar,
// the one widget laid over a row, made afresh for every opening, and the dismissal that closes
// the menu or input on a click outside it or on Esc.
class MomentsFeedInteractionOverlay : public QObject {
    Q_OBJECT
public:
    MomentsFeedInteractionOverlay(MomentsFeedList* list, MacMomentInteractionState* interaction);
    // The bar goes with the overlay: its handlers reach the overlay.
    ~MomentsFeedInteractionOverlay() override;

    // Makes, places, fills or removes the bar and arms the dismissal for the rows as they are.
    void refresh();

    MomentCommentBar* commentBar() const { return m_commentBar; }
    MomentInteractionDismissal* dismissal() const { return m_dismissal; }

signals:
    // A new bar was laid over its row.
    void commentBarOpened();
    // A click outside or Esc closed the interaction state.
    void dismissed();

private:
    // The open menu's or input's place in the list.
    std::optional<QRect> openArea() const;
    void refreshCommentBar();
    void refreshDismissal();

    MomentsFeedList* m_list;
    MacMomentInteractionState* m_interaction;
    MomentInteractionDismissal* m_dismissal;
    EmojiListStore* m_emojiLists;
    QPointer<MomentCommentBar> m_commentBar;
    QUuid m_commentBarPresentation;
};

} // namespace tessarin
