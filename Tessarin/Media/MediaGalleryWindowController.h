#pragma once

#include "Tessarin/Model/MediaGallery.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tessarin {

class AppModel;
class MacMediaGalleryContext;
class MacMediaGalleryView;

// The gallery window itself, created only by MediaGalleryWindow: it owns the gallery's context,
// hosts the gallery view, keeps the title on the shown position, floats while pinned, and turns
// Esc, Ctrl+W and the Ctrl zoom keys into closing or the view's shortcuts.
class MediaGalleryWindowController : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{900, 680};
    static constexpr QSize minimumContentSize{520, 420};

    // Without a frame the window takes its default size, centred on the screen; `forward` is
    // what 转发 does with an item's message.
    MediaGalleryWindowController(const QList<MediaGalleryItem>& items, const QString& selectedID, AppModel* model,
                                 std::optional<QRect> frame, std::function<void(const MessageRecord&)> forward);
    ~MediaGalleryWindowController() override;

    // New content for the open window; the view loads again even when nothing else changed.
    void update(const QList<MediaGalleryItem>& items, const QString& selectedID, AppModel* model);

    MacMediaGalleryContext* context() const { return m_context; }
    MacMediaGalleryView* view() const;
    bool isFloating() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    // A key pressed with exactly Ctrl, lower-cased: "w" closes, the rest go to the view.
    bool handleShortcut(const QString& key);

signals:
    // The window closed, with the frame it had.
    void closed(QRect frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setPinned(bool pinned);

    MacMediaGalleryContext* m_context;
    QPointer<MacMediaGalleryView> m_view;
    std::function<bool(const QString&)> m_handleZoom;
    bool m_closed = false;
};

} // namespace tessarin
