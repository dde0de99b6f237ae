// Ends an application while its shared workers are busy with large pictures, as quitting in the
// middle of a scroll does. Qt scales and converts large images on its global thread pool, from
// whichever thread asks, ours included; the application's destructor deletes that pool. Every
// shared worker must be joined before then, or a decode still running uses a freed pool.
#include "Tessarin/Design/ProfileAvatarStore.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/MediaGalleryVideoThumbnail.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <cstdio>
#include <QFile>

using namespace tessarin;

int main(int argc, char** argv)
{
    // Outlives the application: the decodes read from it until their workers are joined.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const UserID user = UserID::random();
    const QString photo = QDir(folder.path()).filePath(user.hex() + QStringLiteral("-avatar.png"));
    QStringList joinedLate;
    {
        QApplication application(argc, argv);
        // As the program's own, which its application object makes after Qt's and ends first.
        LocalImageThumbnailLoader thumbnails;
        ProfileAvatarStore avatars;
        // Large enough that Qt's smooth scaling splits it over its pool.
        QImage picture(4000, 3000, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        if (!picture.save(photo))
            return 2;
        const QUrl url = QUrl::fromLocalFile(photo);

        const struct {
            const char* name;
            QObject* worker;
        } workers[] = {
            {"LocalImageThumbnailLoader", &thumbnails},
            {"MediaViewerImageLoader", &MediaViewerImageLoader::shared()},
            {"MediaGalleryVideoThumbnail", &MediaGalleryVideoThumbnail::shared()},
            {"ProfileAvatarStore", &avatars},
        };
        // Sent once the worker has waited for its threads.
        for (const auto& each : workers)
            QObject::connect(each.worker, &QObject::destroyed, [&joinedLate, name = each.name] {
                if (!QThreadPool::globalInstance())
                    joinedLate << QString::fromLatin1(name);
            });

        avatars.setDirectory(folder.path());
        auto thumbnail = thumbnails.thumbnail({url, QStringLiteral("1"), 256});
        auto viewed = MediaViewerImageLoader::shared().loadImage(url, false, 0);
        auto poster = MediaGalleryVideoThumbnail::shared().poster(url);
        auto avatar = avatars.image(user);
    } // ends here, the decodes just started
    if (!joinedLate.isEmpty()) {
        std::fprintf(stderr, "joined after Qt's thread pool was gone: %s\n", qPrintable(joinedLate.join(QStringLiteral(", "))));
        return 1;
    }
    return 0;
}
