/*
 * Measures small folder trees and checks how many bytes land in each of three buckets: database,
 * attachments and everything else. Each test builds its tree in a temporary folder, mostly through
 * writeFile, and compares the whole result at once.
 */
#include "Tessarin/Model/SettingsStorageUsage.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace tessarin;

namespace {

void writeFile(const QString& path, qint64 size)
{
    // Opening a file for writing does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

} // namespace

TEST(StorageUsageTest, EachFileCountsInOneBucketByPlaceThenName)
{
    test::TempFolder folder;
    const QString root = folder.filePath(QStringLiteral("Tessarin"));
    struct Entry {
        const char* path;
        qint64 size;
    };
    // Sizes are powers of two, so each sum names exactly the files counted in it.
    const Entry database[] = {{"chat.db", 1}, {"chat.db-wal", 2}, {"chat.db-shm", 4}, {"chat.db.old", 8},
                              {"nested/chat.db", 16}};
    // The place decides before the name: chat.db inside Attachments counts as an attachment.
    const Entry attachments[] = {{"Attachments/ab/photo.jpg", 32}, {"Attachments/chat.db", 64},
                                 {"Attachments/.hidden", 128}};
    // Only the Attachments folder directly under the root is special, so deeper/Attachments/file
    // lands here.
    const Entry other[] = {{"settings.ini", 256}, {".hidden", 512}, {"deeper/Attachments/file", 1024},
                           {"Favorites/a.bin", 2048}};
    for (const Entry& e : database)
        writeFile(root + u'/' + QLatin1String(e.path), e.size);
    for (const Entry& e : attachments)
        writeFile(root + u'/' + QLatin1String(e.path), e.size);
    for (const Entry& e : other)
        writeFile(root + u'/' + QLatin1String(e.path), e.size);
    // 1+2+4+8+16 = 31, 32+64+128 = 224 and 256+512+1024+2048 = 3840; a misplaced file would change
    // two sums.
    EXPECT_EQ(SettingsStorageUsage::measure(root), (SettingsStorageUsage{31, 224, 3840}));
}

TEST(StorageUsageTest, AFileNamedAttachmentsAndSymbolicLinksAreNotTheVault)
{
    test::TempFolder folder;
    const QString root = folder.filePath(QStringLiteral("Tessarin"));
    writeFile(root + QStringLiteral("/Attachments"), 10);
    writeFile(folder.filePath(QStringLiteral("outside/big.bin")), 100000);
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("outside/big.bin")), root + QStringLiteral("/link.bin")));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("outside")), root + QStringLiteral("/linked-folder")));
    // Only the 10 bytes of the plain file named Attachments count, as other data; the 100000 bytes
    // behind both links are not followed.
    EXPECT_EQ(SettingsStorageUsage::measure(root), (SettingsStorageUsage{0, 0, 10}));
}

TEST(StorageUsageTest, AMissingOrEmptyFolderMeasuresZero)
{
    test::TempFolder folder;
    EXPECT_EQ(SettingsStorageUsage::measure(folder.filePath(QStringLiteral("missing"))), SettingsStorageUsage());
    EXPECT_EQ(SettingsStorageUsage::measure(folder.path()), SettingsStorageUsage());
}
