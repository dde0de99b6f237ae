#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QImage>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <functional>


namespace tessarin {

class AppModel;
class ChatHistoryRowText;
class ProfileAvatarStore;

// One result of the history window: sender, time, the text or a small picture, the signature
// warning and a spinner while it is being located. A click locates it.
class ChatHistoryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int thumbnailWidth = 180;
    static constexpr int thumbnailHeight = 140;

    // `avatarStore` holds the sender's avatar; none: the default of the name shows.
    ChatHistoryRow(AppModel* model, ProfileAvatarStore* avatarStore, MessageRecord message, bool locating,
                   std::function<void()> onLocate, QWidget* parent = nullptr);

    const MessageRecord& message() const { return m_message; }
    void setLocating(bool locating);
    bool isLocating() const { return m_locating; }
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }

    static QString senderName(const AppModel& model, const MessageRecord& message);
    static QString timeText(qint64 sentAt, const QTimeZone& zone = QTimeZone::systemTimeZone());
    static QString previewText(const MessageRecord& message);
    // Finds the picture of an image message in the vault and decodes it once, scaled.
    void loadThumbnail();
    // The picture shown instead of the preview text.
    void setThumbnail(const QImage& image);
    // The text is laid out only once the row is in view (see ChatHistoryRowText); true when that
    // changes the row's height.
    bool layOutText();
    bool isTextLaidOut() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<AppModel> m_model;
    MessageRecord m_message;
    bool m_locating;
    std::function<void()> m_onLocate;
    QImage m_thumbnail;
    ChatHistoryRowText* m_content = nullptr;
    QWidget* m_spinner = nullptr;
};

} // namespace tessarin
