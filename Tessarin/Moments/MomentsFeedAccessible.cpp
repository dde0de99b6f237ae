/*
 * Exposes the painted parts of the feed to assistive technology as children of the list, since
 * they are not widgets. The list interface works out its cards anew for each query and registers
 * one interface per card key, so repeated queries give the same object. A card stores no geometry;
 * it asks cardBox() each time and turns invalid once its post or tile is gone.
 * momentsFeedAccessible() is the factory that makes the list interface.
 */
#include "Tessarin/Moments/MomentsFeedAccessible.h"

#include "Tessarin/Design/PaintedButtonAccessible.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentsFeedList.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <utility>
#include <vector>

namespace tessarin {
namespace {

// A painted element of a post that assistive technology sees: its video tile, link card, image
// tiles (`index` the grid cell) and unconfirmed-source marks (`index` the comment).
struct Card {
    QString postID;
    MomentCell::Target target;
    int index = -1;
    // Identifies a card by its post, not by its place in the feed, so it keeps its interface when
    // posts are added above. Videos and links have the index -1.
    QString key() const { return postID + QLatin1Char('/') + QString::number(int(target)) + QLatin1Char('/') + QString::number(index); }
};

// Finds the card in the current layout, in the list's coordinates. The result is empty when the
// post has no cell or row, the index is out of range, or the layout has no box for the target. The
// range checks matter because a card can outlast the tiles or comments it was made for.
std::optional<QRect> cardBox(const MomentsFeedList& list, const Card& card)
{
    const MomentCell* cell = list.cell(card.postID);
    const QRect row = list.rowRect(card.postID);
    if (!cell || row.isEmpty())
        return std::nullopt;
    const MomentCellLayout box = cell->layout(row.width());
    std::optional<QRect> inRow;
    switch (card.target) {
    case MomentCell::Target::video: inRow = box.video; break;
    case MomentCell::Target::link: inRow = box.link; break;
    case MomentCell::Target::image:
        if (card.index >= 0 && card.index < box.grid.size())
            inRow = box.grid[card.index].rect;
        break;
    case MomentCell::Target::commentMarker:
        if (card.index >= 0 && card.index < box.commentRows.size())
            inRow = box.commentRows[card.index].marker;
        break;
    default: break;
    }
    if (!inRow)
        return std::nullopt;
    // A tile at (16, 40) in a row that starts at (0, 500) comes out at (16, 540).
    return inRow->translated(row.topLeft());
}

class MomentsFeedCardAccessible final : public PaintedButtonAccessible {
public:
    MomentsFeedCardAccessible(MomentsFeedList* list, Card card) : PaintedButtonAccessible(list), m_list(list), m_card(std::move(card)) {}

    bool isValid() const override { return m_list && cardBox(*m_list, m_card).has_value(); }
    QString text(QAccessible::Text kind) const override
    {
        const MomentCell* cell = m_list ? m_list->cell(m_card.postID) : nullptr;
        if (!cell)
            return {};
        if (kind == QAccessible::Name)
            return m_card.target == MomentCell::Target::image
                       ? cell->imageTileAccessibleName(m_card.index, m_list->rowRect(m_card.postID).width())
                       : cell->accessibleName(m_card.target);
        if (kind == QAccessible::Description)
            return cell->toolTip(m_card.target);
        return {};
    }
    QRect rect() const override
    {
        const std::optional<QRect> box = m_list ? cardBox(*m_list, m_card) : std::nullopt;
        // Accessibility clients expect screen coordinates; a card without a box gives an empty
        // rectangle.
        return box ? QRect(m_list->mapToGlobal(box->topLeft()), box->size()) : QRect();
    }

protected:
    void press() override
    {
        MomentCell* cell = m_list->cell(m_card.postID);
        const std::optional<QRect> box = cardBox(*m_list, m_card);
        const QRect row = m_list->rowRect(m_card.postID);
        // cardBox() answers in list coordinates, so the row's origin is taken off again before the
        // cell gets the click at the card's centre.
        if (cell && box)
            cell->click(box->center() - row.topLeft(), row.width());
    }

private:
    QPointer<MomentsFeedList> m_list;
    Card m_card;
};

class MomentsFeedListAccessible final : public QAccessibleWidget {
public:
    explicit MomentsFeedListAccessible(MomentsFeedList* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~MomentsFeedListAccessible() override
    {
        // Registered interfaces stay in Qt's cache until deleted by ID. The hash also still holds
        // those of posts that have left the feed, and they go here too.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(cards().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<Card> all = cards();
        // The feed may have changed since the caller read childCount(), so the index is checked
        // against the fresh list.
        if (index < 0 || size_t(index) >= all.size())
            return nullptr;
        const Card& card = all[size_t(index)];
        const QString key = card.key();
        auto found = m_children.constFind(key);
        if (found == m_children.constEnd())
            found = m_children.insert(key, QAccessible::registerAccessibleInterface(new MomentsFeedCardAccessible(list(), card)));
        return QAccessible::accessibleInterface(*found);
    }
    int indexOfChild(const QAccessibleInterface* wanted) const override
    {
        // Comparing pointers works because child() returns the registered interface for a key it
        // has seen. The search registers interfaces for the cards it passes on the way.
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == wanted)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Qt passes screen coordinates, while cardBox() works in the list's own.
        const QPoint point = list()->mapFromGlobal(QPoint(x, y));
        const std::vector<Card> all = cards();
        for (size_t i = 0; i < all.size(); ++i)
            if (const std::optional<QRect> box = cardBox(*list(), all[i]); box && box->contains(point))
                return child(int(i));
        return nullptr;
    }

private:
    MomentsFeedList* list() const { return static_cast<MomentsFeedList*>(widget()); }
    // Every post's image tiles, video tile, link card and unconfirmed-source marks, in feed order.
    std::vector<Card> cards() const
    {
        // The position in this result is the child index, so the other queries all rely on this
        // order. A post with three images, a link and a mark on its second comment gives five
        // cards: tiles at 0 to 2, the link at 3, and the mark at 4 with the comment index 1.
        std::vector<Card> result;
        for (const QString& postID : list()->postIDs()) {
            const MomentCell* cell = list()->cell(postID);
            if (!cell)
                continue;
            const QRect row = list()->rowRect(postID);
            const MomentCellLayout box = cell->layout(row.width());
            for (int i = 0; i < box.grid.size(); ++i)
                result.push_back({postID, MomentCell::Target::image, i});
            if (cell->item().video)
                result.push_back({postID, MomentCell::Target::video});
            if (cell->item().link)
                result.push_back({postID, MomentCell::Target::link});
            for (int i = 0; i < box.commentRows.size(); ++i)
                if (box.commentRows[i].marker)
                    result.push_back({postID, MomentCell::Target::commentMarker, i});
        }
        return result;
    }

    mutable QHash<QString, QAccessible::Id> m_children;
};

} // namespace

QAccessibleInterface* momentsFeedAccessible(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<MomentsFeedList*>(object))
        return new MomentsFeedListAccessible(list);
    // Null tells Qt that this factory does not handle the object, so it can go on to others.
    return nullptr;
}

} // namespace tessarin
