/*
 * Sets up a live composer flow whose outside answers come from the test. SetUp builds a host
 * widget and an environment whose media chooser and title reader only store the callback they are
 * given; a test then calls pendingChooser or pendingTitle to deliver an answer at the moment it
 * wants. The draft folders, the emoji settings and the files written by the helpers lie in one
 * temporary folder. TearDown takes the parts down in the reverse of the order in which SetUp made
 * them.
 */
#pragma once

#include "tests/model/MomentsFixture.h"

#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Moments/Composer/MomentComposer.h"
#include "Tessarin/Moments/Composer/MomentComposerFlow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QWidget>

namespace tessarin::test {

// A signed-in model over the fake engine, a host widget and the composer flow on it, with the
// file chooser and the title reader answered by the test.
class ComposerFlowFixture : public MomentsFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    // Cancelling only sets the flag, so a test can see that the flow gave up a read.
    struct PendingRead : MomentLinkTitleRead {
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };

    void SetUp() override
    {
        MomentsFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        host->show();
        MomentComposerFlow::Environment environment;
        environment.imageRoot = picks.filePath(QStringLiteral("drafts/images"));
        environment.videoRoot = picks.filePath(QStringLiteral("drafts/videos"));
        environment.settings = &emojiSettings;
        environment.thumbnails = &thumbnails;
        // No dialog opens: the callback waits until the test calls it, and a second request
        // replaces the first.
        environment.pickMedia = [this](QWidget*, bool imagesOnly, std::function<void(QList<QUrl>)> done) {
            ++chooserOpenings;
            chooserImagesOnly = imagesOnly;
            pendingChooser = std::move(done);
        };
        environment.readLinkTitle = [this](const QUrl& url,
                                           std::function<void(bool, std::optional<QString>)> done) {
            titleReads.append(url);
            pendingTitle = std::move(done);
            // Shared with the flow, so the test can still look at cancelled after the flow has let
            // go of the read.
            lastRead = std::make_shared<PendingRead>();
            return lastRead;
        };
        flow = new MomentComposerFlow(model.get(), host.get(), environment);
    }

    void TearDown() override
    {
        // The flow was given raw pointers to the host and the model, so it goes before both.
        delete flow;
        host.reset();
        MomentsFixture::TearDown();
    }

    // A small picture file among the picks.
    QUrl image(const QString& name, QColor colour = Qt::red)
    {
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = picks.filePath(name);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }
    QList<QUrl> images(int count, const QString& prefix = QStringLiteral("p"))
    {
        // images(2) writes p0.png and p1.png; a later call with the same prefix writes over them,
        // so sets that must coexist need different prefixes.
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls.append(image(QStringLiteral("%1%2.png").arg(prefix).arg(i)));
        return urls;
    }
    QUrl plainFile(const QString& name, const QByteArray& bytes)
    {
        // The file closes, and its bytes reach the disk, when this object goes out of scope on
        // return.
        QFile file(picks.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }
    // The images of a draft, with the composer open.
    void composeWith(int count)
    {
        runTask(flow->importImages(images(count, QStringLiteral("draft"))));
        ASSERT_EQ(flow->pickedImages().size(), count);
        ASSERT_TRUE(flow->composing());
    }
    QString errorLine() const { return flow->publishError().value_or(QString()); }
    static QString text(const char* utf8) { return QString::fromUtf8(utf8); }

    TempFolder picks;
    // Takes its path from picks, so it must be declared after it.
    QSettings emojiSettings{picks.filePath(QStringLiteral("emoji.ini")), QSettings::IniFormat};
    std::unique_ptr<QWidget> host;
    MomentComposerFlow* flow = nullptr;
    int chooserOpenings = 0;
    bool chooserImagesOnly = false;
    std::function<void(QList<QUrl>)> pendingChooser;
    QList<QUrl> titleReads;
    std::function<void(bool, std::optional<QString>)> pendingTitle;
    std::shared_ptr<PendingRead> lastRead;
};

} // namespace tessarin::test
