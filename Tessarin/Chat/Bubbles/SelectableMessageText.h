#pragma once

#include "Tessarin/Chat/Bubbles/MessageTextAction.h"

#include <QColor>
#include <QCursor>
#include <QList>
#include <QTextBrowser>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QTextDocument;

namespace tessarin {

// Read-only, selectable, wrapping message text. The text is set as plain characters with
// formats (never as markup); web and e-mail links are clickable, mentions are coloured, and
// the context menu offers copy, link items and the caller's actions. It sizes itself to its
// text up to the width it is offered.
class SelectableMessageText : public QTextBrowser {
    Q_OBJECT
public:
    struct Content {
        QString text;
        double fontSize = 15;
        QColor color;
        QColor linkColor;
        QList<MessageTextAction> actions;
        // Captions colour mentions but carry no links.
        bool detectsLinks = true;
    };

    explicit SelectableMessageText(Content content, QWidget* parent = nullptr);
    ~SelectableMessageText() override;

    // Replaces the actions always, and the rendered text only when text, size or colour changed.
    void update(Content content);
    // Drops what the reader did with the text shown so far: its selection, the link a menu was
    // opened on and the hovered link's pointer.
    void forgetInteraction();
    const Content& content() const { return m_content; }

    // The width and height for a proposed width (420 when none; at least 1).
    QSize sizeForWidth(std::optional<int> proposedWidth) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The menu a right-click at a point of the view shows; the caller owns it.
    QMenu* buildMenu(const QPoint& position);
    // The link under a point of the view, if any.
    std::optional<QUrl> linkAt(const QPoint& position) const;
    // How links are opened; tests replace it.
    void setLinkOpener(std::function<void(const QUrl&)> opener) { m_openLink = std::move(opener); }
    // How many times the text was laid out for sizing since the last render (for the cache).
    int measurementCount() const { return m_measurements; }

    void copyMessage();
    void copyLinkTarget();
    void openLinkTarget();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Layout {
        double height = 0;
        double idealWidth = 0;
        bool wrapped = false;
    };
    void render();
    QTextDocument& measurement() const;
    Layout layOut(int width) const;
    // Lays a new text out at the view's width unless sizing already did: before it is painted or
    // pointed at.
    void layOutForDisplay(bool painting);
    void linkActivated(const QUrl& url);

    Content m_content;
    bool m_rendered = false;
    // A text put together and not laid out for showing yet: sizing lays out the view's own
    // document (the width it is sized at is most often the width it is shown at), and no copy
    // of it is made.
    bool m_displayPending = false;
    mutable std::optional<int> m_naturalWidth;
    mutable double m_naturalHeight = 0;
    // The widest width the text was seen to wrap at while its natural width is not known.
    mutable int m_wrapsAt = 0;
    // The last two widths measured and their heights, newest first: a row asks at its hint width
    // and at its own width in turn, and one entry would lay the text out again for each.
    struct Measured {
        int width = 0;
        int height = 0;
    };
    mutable std::array<std::optional<Measured>, 2> m_measured;
    mutable std::unique_ptr<QTextDocument> m_measurement;
    mutable int m_measurements = 0;
    std::optional<QUrl> m_clickedLink;
    QCursor m_restingCursor;
    std::function<void(const QUrl&)> m_openLink;
};

} // namespace tessarin
