#pragma once

#include "Tessarin/Design/ShapedLineCache.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tessarin {

class QuotePreviewPopover;

// The quoted message of a reply. With a cancel action it is the composer's reply bar (title,
// two preview lines, cancel button); without one it is the one-line summary inside a bubble
// whose click opens the whole preview in a popover.
class QuoteBlock : public QWidget {
    Q_OBJECT
public:
    QuoteBlock(const QString& senderName, const QString& preview, bool outgoing, bool unavailable,
               std::function<void()> onLocate, std::function<void()> onCancel, QWidget* parent = nullptr);
    ~QuoteBlock() override;

    // The preview of a stored message, as both kinds of quote show it.
    static QString previewText(const MessageRecord& message);

    bool isReplyBar() const { return bool(m_onCancel); }
    bool isHovering() const { return m_hovering; }
    bool isShowingPreview() const { return m_showingPreview; }
    QuotePreviewPopover* previewPopover() const;
    void setShowingPreview(bool showing);
    // The inline summary line.
    QString summaryText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildReplyBar();
    void buildInline();

    QString m_senderName;
    QString m_preview;
    bool m_outgoing;
    bool m_unavailable;
    std::function<void()> m_onLocate;
    std::function<void()> m_onCancel;
    bool m_hovering = false;
    bool m_showingPreview = false;
    QPointer<QuotePreviewPopover> m_popover;
    // The summary line, elided and shaped once: a quote of a thousand emoji took a fifth of a
    // second at every paint.
    ShapedLineCache m_summaryLine{1};
};

} // namespace tessarin
