#pragma once

#include <QFrame>

#include <functional>

namespace tessarin {

// The whole preview of a quoted message, selectable, with the jump to it when it can be found.
class QuotePreviewPopover : public QFrame {
    Q_OBJECT
public:
    QuotePreviewPopover(const QString& preview, bool unavailable, std::function<void()> onLocate,
                        QWidget* parent = nullptr);

    // Shows the popover under `anchor`, its edge on the trailing side when `trailing`.
    void showFor(QWidget* anchor, bool trailing);
    std::function<void()> onClosed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace tessarin
