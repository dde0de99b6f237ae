#pragma once

#include "Tessarin/Model/MediaGallery.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

namespace tessarin {

class AppModel;
class MediaGalleryWindowController;

// The one gallery window of the application: opening the gallery while it is open shows the new
// items in the same window and brings it forward; a closed window's frame is where the next one
// opens during this run. Main thread.
class MediaGalleryWindow : public QObject {
    Q_OBJECT
public:
    // `forward` is what the gallery's 转发 does with an item's message; without one 转发 is off.
    explicit MediaGalleryWindow(std::function<void(const MessageRecord&)> forward = {}, QObject* parent = nullptr);
    // Closes the open window.
    ~MediaGalleryWindow() override;

    // `items` have distinct ids; an unknown `selectedID` opens the first item.
    void show(const QList<MediaGalleryItem>& items, const QString& selectedID, AppModel* model);

    MediaGalleryWindowController* current() const;
    std::optional<QRect> lastFrame() const { return m_lastFrame; }

    // "k / n" for the zero-based position `index` of `count` items.
    static QString windowTitle(qsizetype count, qsizetype index);
    // The position of the first item with that id, 0 when none has it.
    static int indexOf(const QList<MediaGalleryItem>& items, const QString& id);

private:
    void closed(MediaGalleryWindowController* controller);

    std::function<void(const MessageRecord&)> m_forward;
    QPointer<MediaGalleryWindowController> m_current;
    std::optional<QRect> m_lastFrame;
};

} // namespace tessarin
