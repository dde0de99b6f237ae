#pragma once

#include "TessarinStorage/Social/FavoriteRecord.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;

class QPushButton;
class QVBoxLayout;

namespace tessarin {

class AppModel;
class LocalImageThumbnailLoader;
class MomentFavoriteDetailContent;
class ProfileAvatarStore;
class SelectableMessageText;

// The sheet of one favorite: its content by kind (saved moment, picture, text, file actions),
// where it came from and when, and the actions on it: copy, edit and send for text and links,
// open or download its file, jump to its message, delete after a confirmation. It shows the
// model's current record, so edits and downloads appear while it is open.
class FavoriteDetailView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 540;
    static constexpr int sheetHeight = 480;
    using OnOpenSource = std::function<void(const FavoriteRecord&)>;
    using OnDelete = std::function<void(const SyncItemID&)>;

    // `thumbnails` decodes a moment favorite's pictures; `avatarStore` holds the pictures of the
    // chats it is sent to.
    FavoriteDetailView(AppModel* model, FavoriteRecord favorite, LocalImageThumbnailLoader* thumbnails,
                       ProfileAvatarStore* avatarStore, OnOpenSource onOpenSource, OnDelete onDelete,
                       QWidget* parent = nullptr);

    // The model's record of this favorite, or the one handed in once it left the model.
    FavoriteRecord current() const;
    bool isDownloading() const { return m_downloading; }

    // Replaces the file manager hand-off (tests).
    void setReveal(std::function<void(const QUrl&)> reveal) { m_reveal = std::move(reveal); }

    void copyText();
    void showEditor();
    void showSend();
    void requestDelete();
    void openFile();
    void download();
    void revealFile();
    void openSource();

    QLabel* titleLabel() const { return m_title; }
    SelectableMessageText* bodyText() const { return m_body; }
    QLabel* imagePreview() const { return m_image; }
    QLabel* sourceLabel() const { return m_source; }
    QLabel* expiredLabel() const { return m_expired; }
    QLabel* sizeLabel() const { return m_size; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* revealButton() const { return m_revealButton; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* sourceButton() const { return m_sourceLink; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* deleteButton() const { return m_delete; }
    MomentFavoriteDetailContent* momentContent() const { return m_moment; }
    QDialog* presentedSheet() const { return m_sheet; }
    QMessageBox* deleteConfirmation() const { return m_confirmation; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> runOpen(FavoriteRecord favorite, bool downloading);
    // Decodes the picture at `path` once, off the main thread, and shows it when it is still the
    // one to show.
    QCoro::Task<void> loadPicture(QString path);
    void rebuild();
    void present(QDialog* sheet);

    QPointer<AppModel> m_model;
    FavoriteRecord m_favorite;
    LocalImageThumbnailLoader* m_thumbnails;
    ProfileAvatarStore* m_avatarStore;
    OnOpenSource m_onOpenSource;
    OnDelete m_onDelete;
    std::function<void(const QUrl&)> m_reveal;
    bool m_downloading = false;
    // The picture of an image favorite, decoded once for the path it came from.
    QString m_picturePath;
    QImage m_picture;
    QSize m_pictureSize;

    QLabel* m_title;
    MomentFavoriteDetailContent* m_moment = nullptr;
    QWidget* m_blocks = nullptr;
    QVBoxLayout* m_content;
    SelectableMessageText* m_body = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_source = nullptr;
    QLabel* m_expired = nullptr;
    QLabel* m_size = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_revealButton = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_sourceLink = nullptr;
    QPushButton* m_copy;
    QPushButton* m_edit;
    QPushButton* m_send;
    QPushButton* m_delete;
    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tessarin
