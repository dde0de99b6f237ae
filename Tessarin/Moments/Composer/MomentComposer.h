#pragma once

#include "TessarinKit/Moments/MomentVideoImport.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;

namespace tessarin {

class EmojiListStore;
class LocalImageThumbnailLoader;
class MomentComposerLinkEditor;
class MomentComposerMediaTile;
class MomentDialogButton;

// The sheet in which a new moments post is written: text with an emoji panel, up to nine
// images or one video as removable tiles, the audience and link rows, Cancel and Publish. It
// owns no draft: the host hands in its values and answers the callbacks.
class MomentComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 360;
    static constexpr int sheetHeight = 478;
    static constexpr int maximumImages = 9;

    struct Inputs {
        QString text;
        QList<QUrl> selectedImages;
        std::optional<MomentVideoImport::PreparedVideo> selectedVideo;
        QString linkURL;
        QString linkTitle;
        QString audienceTitle;
        bool isPublishing = false;
        std::optional<double> progress;
        std::optional<QString> errorMessage;
        bool isFetchingLinkTitle = false;
        std::optional<QString> linkTitleStatus;
    };
    struct Callbacks {
        // The bindings: each edit is written through.
        std::function<void(const QString&)> setText;
        std::function<void(const QString&)> setLinkURL;
        std::function<void(const QString&)> setLinkTitle;
        std::function<void()> onPickMedia;
        std::function<void(const QUrl&)> onRemoveImage;
        std::function<void()> onRemoveVideo;
        std::function<void()> onChooseAudience;
        std::function<void()> onFetchLinkTitle;
        std::function<void()> onPublish;
        std::function<void()> onCancel;
    };

    // `emojiLists` must outlive the composer.
    // `thumbnails` decodes the chosen pictures.
    MomentComposer(Callbacks callbacks, EmojiListStore& emojiLists, LocalImageThumbnailLoader* thumbnails,
                   QWidget* parent = nullptr);
    ~MomentComposer() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    // Whether Publish is enabled for these values (publishing aside).
    static bool canPublish(const Inputs& inputs);
    // The host name of a valid link, else empty.
    static QString linkSummary(const QString& linkURL);

    bool showingEmoji() const { return m_emojiPopover != nullptr; }
    void setShowingEmoji(bool showing);
    bool showingLink() const;
    void setShowingLink(bool showing);
    // The emoji panel's choice: appended to the text, panel closed, editor focused.
    void chooseEmoji(const QString& emoji);

    QPlainTextEdit* textEditor() const { return m_editor; }
    QAbstractButton* emojiButton() const { return m_emojiButton; }
    QWidget* emojiPopover() const { return m_emojiPopover; }
    QList<MomentComposerMediaTile*> tiles() const { return m_tiles; }
    QAbstractButton* addTile() const { return m_addTile; }
    QAbstractButton* audienceRow() const { return m_audienceRow; }
    QAbstractButton* linkRow() const { return m_linkRow; }
    QLabel* audienceLabel() const { return m_audienceValue; }
    QLabel* linkSummaryLabel() const { return m_linkValue; }
    QLabel* errorLabel() const { return m_error; }
    QProgressBar* progressBar() const { return m_progress; }
    MomentDialogButton* cancelButton() const { return m_cancel; }
    MomentDialogButton* publishButton() const { return m_publish; }
    QScrollArea* form() const { return m_scroll; }
    MomentComposerLinkEditor* linkEditor() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAbstractButton* makeRow(const QString& title, int icon, QLabel*& value);
    void rebuildGrid();

    Callbacks m_callbacks;
    EmojiListStore& m_emojiLists;
    LocalImageThumbnailLoader* m_thumbnails;
    Inputs m_inputs;
    bool m_hasInputs = false;
    QScrollArea* m_scroll;
    QPlainTextEdit* m_editor;
    QAbstractButton* m_emojiButton;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    QList<MomentComposerMediaTile*> m_tiles;
    QAbstractButton* m_addTile = nullptr;
    QAbstractButton* m_audienceRow;
    QAbstractButton* m_linkRow;
    QLabel* m_audienceValue = nullptr;
    QLabel* m_linkValue = nullptr;
    QLabel* m_error;
    QProgressBar* m_progress;
    QWidget* m_buttonRow;
    MomentDialogButton* m_cancel;
    MomentDialogButton* m_publish;
    QPointer<QWidget> m_emojiPopover;
    QPointer<QWidget> m_linkEditor;
};

} // namespace tessarin
