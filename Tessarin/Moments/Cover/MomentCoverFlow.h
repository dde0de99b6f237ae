#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace tessarin {

class AppModel;
class CoverCropSheet;
class LocalImageThumbnailLoader;

// The user's moments cover on the discover page: loads the stored cover for the signed-in user,
// and runs the change: a picture chosen in a file chooser, framed in the crop sheet, written to a
// private scratch file and handed to the model, then shown. One save at a time; a pick or a
// framed cover that arrives while one runs is dropped. Main thread.
class MomentCoverFlow : public QObject {
    Q_OBJECT
public:
    // Shows a chooser for one picture over `parent` and answers the file, or none when cancelled.
    using PickCover = std::function<void(QWidget* parent, std::function<void(std::optional<QUrl>)> done)>;

    struct Environment {
        PickCover pickCover;
        // Where the scratch folders of cover saves go; empty: the private scratch root.
        QString scratchRoot;
        // Decodes the stored cover; none: the default cover shows.
        LocalImageThumbnailLoader* thumbnails = nullptr;
    };

    static constexpr int maximumPixelSize = 2048;
    static inline const QString scratchPrefix = QStringLiteral("moment-cover-");

    MomentCoverFlow(AppModel* model, QWidget* host);
    MomentCoverFlow(AppModel* model, QWidget* host, Environment environment);
    ~MomentCoverFlow() override;

    // The header's change-cover action: the chooser, then the crop sheet.
    void chooseCover();
    // The chooser's answer; none is a cancelled chooser.
    void handleCoverImport(const std::optional<QUrl>& file);
    void cancelCoverCrop();
    void confirmCoverCrop(const QByteArray& jpeg);
    void saveCover(const QByteArray& jpeg);
    // Reads the signed-in user's stored cover again; a later load supersedes an earlier one.
    QCoro::Task<void> loadCoverImage();
    // Drops the answer of a load still running.
    void cancelCoverLoad();

    const QImage& coverImage() const { return m_coverImage; }
    bool savingCover() const { return m_savingCover; }
    bool loadingCover() const { return m_loadingCover; }
    CoverCropSheet* cropSheet() const;
    const QString& scratchRoot() const { return m_environment.scratchRoot; }

    static QString defaultScratchRoot();
    // Removes the scratch folders of saves an earlier run did not finish; at start-up.
    static void sweep(const QString& root = defaultScratchRoot());
    static void openCoverChooser(QWidget* parent, std::function<void(std::optional<QUrl>)> done);

signals:
    void coverImageChanged();
    void savingCoverChanged();

private:
    void closeCropSheet();
    void setCoverImage(QImage image);
    QCoro::Task<void> runSave(QByteArray jpeg);

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_host;
    Environment m_environment;
    QImage m_coverImage;
    bool m_savingCover = false;
    bool m_loadingCover = false;
    quint64 m_coverRequest = 0;
    QPointer<CoverCropSheet> m_cropSheet;
};

} // namespace tessarin
