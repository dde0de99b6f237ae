#pragma once

#include <QListView>

#include <utility>

namespace tessarin {

class FavoriteCardDelegate;

// The scrolling results of the favorites page: a list of rows, or for pictures a grid of tiles
// (three square columns in a compact window, columns of 96 to 150 points otherwise). Only the
// cards in view are painted and laid out, and only their pictures are waited for.
class FavoriteResultsView : public QListView {
    Q_OBJECT
public:
    FavoriteResultsView(FavoriteCardDelegate* delegate, QWidget* parent = nullptr);

    void setForm(bool grid, bool compact);
    bool isGrid() const { return m_grid; }
    int padding() const { return m_compact ? 16 : 24; }

    void doItemsLayout() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyMetrics();
    // The rows whose cards reach into the view, from the first to one past the last.
    std::pair<int, int> shownRows() const;
    // Rows in view get their cards laid out; where a card's height was only estimated, the
    // list is laid out again with it.
    void layOutShownCards();
    // Pictures of cards that left the view stop loading.
    void keepLoadingShownPictures();

    FavoriteCardDelegate* m_delegate;
    bool m_grid = false;
    bool m_compact = false;
    bool m_layingOutCards = false;
};

} // namespace tessarin
