/*
 * Prepares the data that favorites tests work on. Records are built in memory by favorite() or
 * savedMoment() and reach the model when they are passed to store(), which waits until they are
 * listed. The file helpers write small real files to the test folder, the vault or the archive, so
 * the code under test reads from disk as usual. All of them but the static ones rely on SetUp()
 * having run.
 */
#pragma once

#include "tests/model/ModelFixture.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>

namespace tessarin::test {

// A signed-in model over the fake engine, with helpers that store favorites and saved moments.
class FavoritesFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        // The model has to exist before registration can work on it.
        makeModel();
        registerReady();
    }

    // The id is random, so two calls with equal arguments give two favorites. Both times are the
    // same fixed value, which keeps records independent of the clock. Path, pin and size are left
    // for the test to set.
    static FavoriteRecord favorite(FavoriteKind kind, std::optional<QString> title, std::optional<QString> body = {},
                                   qint64 createdAt = 1'700'000'000'000)
    {
        FavoriteRecord record;
        record.favID = SyncItemID::random();
        record.kind = kind;
        record.title = std::move(title);
        record.body = std::move(body);
        record.createdAt = createdAt;
        record.updatedAt = createdAt;
        return record;
    }

    // Stores the records and waits until the model lists them.
    void store(const std::vector<FavoriteRecord>& records)
    {
        for (const FavoriteRecord& record : records)
            model->store().upsertFavorite(record);
        ASSERT_TRUE(waitUntil([&] {
            for (const FavoriteRecord& record : records) {
                // Compares the record itself and not just its id, so storing an edited favorite
                // waits for the new version to be listed.
                if (std::find(model->favorites().begin(), model->favorites().end(), record) == model->favorites().end())
                    return false;
            }
            return true;
        }));
    }

    // A picture file of one colour at `path`.
    static QString writeImage(const QString& path, QColor color = Qt::red, QSize size = {40, 30})
    {
        // QImage::save() does not create missing folders. The format is named below, so the file
        // is a PNG whatever its extension.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        image.save(path, "PNG");
        return path;
    }

    // A saved moment in the model's archive with these media files and link; its favorite.
    FavoriteRecord savedMoment(const QList<MomentFavoriteArchive::SourceMedia>& media,
                               std::optional<MomentFavoriteSnapshot::Link> link = std::nullopt)
    {
        // The archive files the copy under this id, so it is chosen first and replaces the random
        // one favorite() puts into the record.
        const SyncItemID favID = SyncItemID::random();
        // Saving under the model's own archive root lets the detail content find the copy through
        // the path kept in the record.
        const MomentFavoriteArchive archive(model->favoritesArchiveRoot());
        const MomentFavoriteArchive::Saved saved = archive.save(favID, model->identity()->userID, QStringLiteral("小林"), 1,
                                                                QStringLiteral("山顶的日出"), link, media);
        FavoriteRecord record = favorite(FavoriteKind::moment, QStringLiteral("小林的朋友圈"));
        record.favID = favID;
        record.localPath = saved.manifestPath;
        record.sizeBytes = saved.mediaBytes;
        return record;
    }

    MomentFavoriteArchive::SourceMedia medium(const QString& name, MomentFavoriteSnapshot::Media::Kind kind,
                                              std::optional<QString> poster = std::nullopt)
    {
        // An image gets a real picture. Any other kind gets bytes that do not decode, so what its
        // tile can show has to come from the poster, drawn in blue to differ from the default red.
        MomentFavoriteArchive::SourceMedia source;
        source.url = kind == MomentFavoriteSnapshot::Media::Kind::image ? writeImage(folder.path() + QStringLiteral("/src/") + name)
                                                                        : writeBytes(folder.path() + QStringLiteral("/src/") + name);
        source.kind = kind;
        if (poster)
            source.posterURL = writeImage(folder.path() + QStringLiteral("/src/") + *poster, Qt::blue);
        return source;
    }

    static QString writeBytes(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("not a picture");
        return path;
    }

    // A file in the attachment vault under `relative`.
    QString vaultFile(const QString& relative)
    {
        // Writes a picture whatever the kind of the favorite, which is enough where the file just
        // has to exist.
        const QString path = model->vault().url(relative);
        writeImage(path);
        return path;
    }
};

// Presses the button of that text in a question box.
inline void clickButton(QMessageBox* box, const QString& text)
{
    // ASSERT leaves this helper but not the test that called it, so the caller goes on with its
    // own checks.
    ASSERT_TRUE(box);
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            // Returns right after the click, because answering may close or delete the box whose
            // buttons are being walked.
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace tessarin::test
