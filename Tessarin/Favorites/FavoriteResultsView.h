#pragma once

#include <QListView>

namespace tessarin {

class FavoriteCardDelegate;

// The scrolling results of the favorites page: a list of rows, or for pictures a grid of tiles
// (three square columns in a compact window, columns of 96 to 150 points otherwise). Only the
// cards in view are painted, and only their pictures are waited for.
class FavoriteResultsView : public QListView {
    Q_OBJECT
public:
    FavoriteResultsView(FavoriteCardDelegate* delegate, QWidget* parent = nullptr);

    void setForm(bool grid, bool compact);
    bool isGrid() const { return m_grid; }
    int padding() const { return m_compact ? 16 : 24; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyMetrics();
    // Pictures of cards that left the view stop loading.
    void keepLoadingShownPictures();

    FavoriteCardDelegate* m_delegate;
    bool m_grid = false;
    bool m_compact = false;
};

} // namespace tessarin
