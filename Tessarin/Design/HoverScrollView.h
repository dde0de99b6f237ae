#pragma once

#include <QScrollArea>

#include <functional>

namespace tessarin {

class HoverScrollThumb;

// The scroll container of long lists: a scroll area with the hover thumb instead of the
// system scroll bar, optionally starting at the bottom and keeping it during resizes.
class HoverScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit HoverScrollView(QWidget* parent = nullptr, QString accessibilityLabel = tr("滚动条"));

    HoverScrollThumb* thumb() const { return m_thumb; }
    void setOnUserScroll(std::function<void(bool nearBottom)> handler);
    void setIndicatorTopInset(double inset);
    // Keeps the last row at the bottom edge while the view or its content changes size, when
    // the view was scrolled to its end (within 2 points).
    void setPreservesBottomOnResize(bool preserve) { m_preserveBottom = preserve; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepBottom(int previousMaximum, int previousValue);

    HoverScrollThumb* m_thumb;
    bool m_preserveBottom = false;
    int m_lastMaximum = 0;
};

} // namespace tessarin
