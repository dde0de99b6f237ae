/*
 * Exercises the copies made of a stored attachment when it is dragged out, on real files: a vault
 * folder holds the stored file and a scratch folder holds the drag root. One test follows the
 * names, folders and permissions of the copies and the moment at which one is made; the other sets
 * folder times back and shows what the next copy sweeps away.
 */
#include "Tessarin/Attachments/AttachmentDragOut.h"

#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <gtest/gtest.h>

#include <utime.h>

namespace tessarin {
namespace {

QString storedAttachment(const test::TempFolder& folder)
{
    // This file name is also what a copy is called when the attachment has no name.
    const QString path = folder.filePath(QStringLiteral("0a1b2c.txt"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("stored");
    return path;
}

void ageBy(const QString& path, qint64 seconds)
{
    // Sets both access and modification time. Writing into a folder renews its modification time,
    // so a folder is aged only after its copy is in it.
    const time_t at = time_t(QDateTime::currentSecsSinceEpoch() - seconds);
    struct utimbuf times {at, at};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(AttachmentDragOutTest, EachDragGetsAPrivateCopyUnderASafeName)
{
    test::TempFolder vault;
    test::TempFolder scratch;
    const QString root = scratch.filePath(QStringLiteral("drag"));
    const QString source = storedAttachment(vault);
    // Only the part after the last slash counts, and a colon in it is replaced: "a/b:c.txt" leaves
    // "b:c.txt", which becomes "b_c.txt".
    const struct {
        QString name;
        QString copied;
    } cases[] = {
        {QStringLiteral("a/b:c.txt"), QStringLiteral("b_c.txt")},
        {QStringLiteral("../../x.txt"), QStringLiteral("x.txt")},
        {QStringLiteral(".config/autostart/x.desktop"), QStringLiteral("x.desktop")},
        {QString(), QStringLiteral("0a1b2c.txt")},
    };
    QStringList folders;
    for (const auto& c : cases) {
        const std::optional<QString> copy = AttachmentDragOut::prepareDragCopy(source, c.name, root);
        ASSERT_TRUE(copy.has_value()) << c.name.toStdString();
        EXPECT_EQ(QFileInfo(*copy).fileName(), c.copied);
        // section(u'/', 0, -2) drops the last path element, so the copy's folder must lie directly
        // in the root. Canonical paths keep a symbolic link in the temporary path from spoiling
        // the comparison.
        EXPECT_EQ(QDir(QFileInfo(*copy).path()).canonicalPath().section(u'/', 0, -2), QDir(root).canonicalPath());
        QFile in(*copy);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), QByteArray("stored"));
        folders.append(QFileInfo(*copy).dir().dirName());
    }
    folders.removeDuplicates();
    EXPECT_EQ(folders.size(), 4) << "every copy in its own folder";
    // Qt keeps the group and other permissions in the two lowest hex digits, so the mask 0x0077
    // covers both.
    EXPECT_EQ(QFileInfo(root).permissions() & 0x0077, 0) << "the drag folder is private";

    // Nothing is copied before a receiver asks for the file.
    const std::unique_ptr<QMimeData> data =
        AttachmentDragOut::itemProvider(QUrl::fromLocalFile(source), QStringLiteral("y.txt"), root);
    // The order matters: hasUrls() must answer without copying, so four folders remain, while
    // urls() is the request that makes the fifth.
    EXPECT_TRUE(data->hasUrls());
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
    EXPECT_EQ(data->urls().first().fileName(), QStringLiteral("y.txt"));
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 5);
}

TEST(AttachmentDragOutTest, CopiesOlderThanAnHourGoAtTheNextDrag)
{
    test::TempFolder vault;
    test::TempFolder scratch;
    const QString root = scratch.filePath(QStringLiteral("drag"));
    const QString source = storedAttachment(vault);
    const auto folderOf = [&](const char* name) {
        return QFileInfo(*AttachmentDragOut::prepareDragCopy(source, QString::fromLatin1(name), root)).path();
    };
    const QString old = folderOf("old.txt");
    const QString young = folderOf("young.txt");
    // Both copies are made before either is aged, since making a copy is what removes old ones.
    // The two ages lie 60 seconds either side of the limit.
    ageBy(old, AttachmentDragOut::keptCopySeconds + 60);
    ageBy(young, AttachmentDragOut::keptCopySeconds - 60);

    ASSERT_TRUE(AttachmentDragOut::prepareDragCopy(source, QStringLiteral("new.txt"), root).has_value());
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(young));
    EXPECT_TRUE(QFileInfo::exists(source));

    // A drag folder that is a link planted elsewhere is never used.
    const QString planted = scratch.filePath(QStringLiteral("planted"));
    const QString elsewhere = scratch.filePath(QStringLiteral("elsewhere"));
    // The link's target really exists, so the refusal comes from the link itself and not from a
    // dangling path.
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, planted));
    EXPECT_FALSE(AttachmentDragOut::prepareDragCopy(source, QStringLiteral("x.txt"), planted).has_value());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

} // namespace
} // namespace tessarin
