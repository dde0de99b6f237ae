#pragma once

#include "Tessarin/Moments/Composer/MomentAudienceSelection.h"
#include "Tessarin/Moments/Composer/MomentComposer.h"
#include "Tessarin/Moments/Composer/MomentComposerSheet.h"
#include "TessarinKit/Moments/MomentImageImport.h"
#include "TessarinKit/Moments/MomentVideoImport.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tessarin {

class AppModel;
class EmojiListStore;
class LocalImageThumbnailLoader;
class ProfileAvatarStore;

// A running read of a web page's title; cancel() means its result is never delivered.
class MomentLinkTitleRead {
public:
    virtual ~MomentLinkTitleRead() = default;
    virtual void cancel() = 0;
};

// The draft of a new moments post and the flow around it: picking images or a video into
// private draft folders, the composer sheet with its keep-draft question, audience and link,
// and publishing through the application model. Lives beside the page that starts a post (its
// host widget); the draft survives closing the sheet until it is published or discarded.
class MomentComposerFlow : public QObject {
    Q_OBJECT
public:
    using PreparedVideo = MomentVideoImport::PreparedVideo;
    // Opens a file chooser over `parent` for images (and movies unless `imagesOnly`); `done`
    // gets the picks, or nothing when the chooser was cancelled.
    using PickMedia = std::function<void(QWidget* parent, bool imagesOnly, std::function<void(QList<QUrl>)> done)>;
    // Starts reading the page title of `url` (8 seconds at most, no subresources); `done` gets
    // whether the read failed and the trimmed title, if any, on the main thread.
    using ReadLinkTitle = std::function<std::shared_ptr<MomentLinkTitleRead>(
        const QUrl& url, std::function<void(bool failed, std::optional<QString> title)> done)>;

    struct Environment {
        QString imageRoot; // default: "MomentDrafts" in the model's data folder
        QString videoRoot; // default: "MomentVideoDrafts" in the model's data folder
        PickMedia pickMedia;
        ReadLinkTitle readLinkTitle;
        QSettings* settings = nullptr; // the emoji panel's lists
        LocalImageThumbnailLoader* thumbnails = nullptr; // the chosen pictures' tiles
        ProfileAvatarStore* avatarStore = nullptr;       // the audience sheet's friends
    };

    // The default chooser, a file dialog limited to mediaNameFilter(imagesOnly).
    static void openMediaChooser(QWidget* parent, bool imagesOnly, std::function<void(QList<QUrl>)> done);
    static QString mediaNameFilter(bool imagesOnly);

    MomentComposerFlow(AppModel* model, QWidget* host);
    MomentComposerFlow(AppModel* model, QWidget* host, Environment environment);
    ~MomentComposerFlow() override;

    // ---- The draft -------------------------------------------------------------------------
    bool composing() const { return m_composing; }
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& text);
    const QList<QUrl>& pickedImages() const { return m_pickedImages; }
    // The file each draft image was copied from, by copy.
    const QHash<QUrl, QUrl>& imageSources() const { return m_imageSources; }
    std::optional<QString> imageDraftFolder() const;
    const std::optional<PreparedVideo>& pickedVideo() const { return m_pickedVideo; }
    std::optional<QString> videoDraftFolder() const;
    const QString& linkDraftURL() const { return m_linkDraftURL; }
    void setLinkDraftURL(const QString& text);
    const QString& linkDraftTitle() const { return m_linkDraftTitle; }
    void setLinkDraftTitle(const QString& text);
    const MomentAudienceSelection& audience() const { return m_audience; }
    bool importingImages() const { return m_importingImages; }
    bool importingVideo() const { return m_importingVideo; }
    bool publishing() const { return m_publishing; }
    const std::optional<QString>& publishError() const { return m_publishError; }
    bool discardDraftAsked() const { return m_discardDraft; }
    bool choosingAudience() const { return m_choosingAudience; }
    bool fetchingLinkTitle() const { return m_fetchingLinkTitle; }
    const std::optional<QString>& linkTitleStatus() const { return m_linkTitleStatus; }
    // Images, a video, or a link address or title that is not blank; the text aside.
    bool draftHasAttachments() const;
    MomentComposer::Inputs composerInputs() const;

    // ---- Starting a post and picking media --------------------------------------------------
    // The post button: the file chooser for an empty draft, else the composer.
    void startComposing();
    // The composer's add tile.
    void pickMoreMedia();
    // What a file chooser returned: dispatched by kind to the imports, or refused with a text.
    void handleMediaImport(const QList<QUrl>& urls);
    QCoro::Task<void> importImages(QList<QUrl> urls);
    QCoro::Task<void> importVideo(QUrl url);
    void removeDraftImage(const QUrl& url);
    void removeDraftVideo();
    // Shown in the composer while it is open, else as a warning banner.
    void reportDraftError(const QString& message);

    // ---- Closing and discarding ------------------------------------------------------------
    void cancelComposer();
    // The keep-draft question's answers: keep, do not keep, Escape.
    void keepDraft();
    void dropDraft();
    void dismissKeepDraftQuestion();
    bool discardDraftAttachments();
    void resetDraft();

    // ---- Audience, link and publishing -------------------------------------------------------
    void chooseAudience();
    void confirmAudience(const MomentAudienceSelection& selection);
    void cancelAudience();
    void fetchLinkTitle();
    void cancelLinkTitleFetch();
    void applyLinkTitle(const QUuid& request, const QString& capturedURL, bool failed, std::optional<QString> title,
                        const QString& capturedTitle);
    QCoro::Task<void> publishDraft();

    // ---- What is shown -----------------------------------------------------------------------
    MomentComposerSheet* sheet() const { return m_sheet; }
    MomentComposer* composer() const;
    QDialog* keepDraftDialog() const { return m_keepDraftDialog; }
    QDialog* audienceSheet() const { return m_audienceSheet; }

signals:
    void changed();

private:
    void setComposing(bool composing);
    void pickMedia(bool imagesOnly);
    void present();
    void presentSheet();
    void presentKeepDraftDialog();
    void presentAudienceSheet();
    bool busy() const { return m_importingImages || m_importingVideo || m_publishing; }
    void clearDraftFields();

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_host;
    Environment m_environment;
    EmojiListStore* m_emojiLists;
    // Set when the flow goes away, so a copy running in the background stops between chunks.
    std::shared_ptr<std::atomic_bool> m_ended = std::make_shared<std::atomic_bool>(false);

    bool m_composing = false;
    QString m_draft;
    QList<QUrl> m_pickedImages;
    std::optional<MomentImageImport> m_imageDraft;
    QHash<QUrl, QUrl> m_imageSources;
    bool m_importingImages = false;
    bool m_choosingMedia = false;
    bool m_publishing = false;
    std::optional<QString> m_publishError;
    bool m_discardDraft = false;
    MomentAudienceSelection m_audience;
    bool m_choosingAudience = false;
    std::optional<MomentVideoImport> m_videoDraft;
    std::optional<PreparedVideo> m_pickedVideo;
    bool m_importingVideo = false;
    QString m_linkDraftURL;
    QString m_linkDraftTitle;
    std::shared_ptr<MomentLinkTitleRead> m_linkTitleRead;
    QUuid m_linkTitleRequest = QUuid::createUuid();
    bool m_fetchingLinkTitle = false;
    std::optional<QString> m_linkTitleStatus;

    QPointer<MomentComposerSheet> m_sheet;
    QPointer<QDialog> m_keepDraftDialog;
    QPointer<QDialog> m_audienceSheet;
};

} // namespace tessarin
