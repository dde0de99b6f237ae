/*
 * Checks the keychain backend that keeps its items in a file, using a path inside a temporary
 * folder. One test goes through KeyStore and reopens the file with new backend objects; the other
 * calls the backend directly on a damaged file.
 */
#include "Platform/Keychain/FileKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace tessarin;
using test::runTask;

TEST(FileKeychainBackendTest, ItemsOutliveTheBackendObjectAndStayPrivate)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("keychain.json"));
    // The length is given because the bytes contain a zero, where a plain C string would end: 6 +
    // 1 + 1 + 5 = 13.
    const QByteArray secret("secret\n\0bytes", 13);
    {
        // The block destroys the store and its backend, so the later loads can only be served from
        // the file.
        KeyStore keys(std::make_shared<FileKeychainBackend>(path), QStringLiteral("svc"));
        runTask(keys.save(secret, QStringLiteral("adk"), KeychainAccessibility::afterFirstUnlock));
        runTask(keys.save("other", QStringLiteral("identity.sig"), KeychainAccessibility::afterFirstUnlock));
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());

    // A new process sees the same items; another service sees none of them.
    KeyStore again(std::make_shared<FileKeychainBackend>(path), QStringLiteral("svc"));
    EXPECT_EQ(runTask(again.load(QStringLiteral("adk"))), secret);
    EXPECT_TRUE(runTask(again.remove(QStringLiteral("identity.sig"))));
    EXPECT_FALSE(runTask(again.exists(QStringLiteral("identity.sig"))));
    // "svc" is a prefix of "svc.second", so services have to be matched by their full name.
    KeyStore otherService(std::make_shared<FileKeychainBackend>(path), QStringLiteral("svc.second"));
    EXPECT_FALSE(runTask(otherService.exists(QStringLiteral("adk"))));
}

TEST(FileKeychainBackendTest, AnUnreadableFileIsAnErrorAndNotAnEmptyKeychain)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("keychain.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    FileKeychainBackend backend(path);
    const KeychainResult read = runTask(backend.read(QStringLiteral("svc"), QStringLiteral("adk")));
    EXPECT_EQ(read.status, KeychainResult::otherError);
    // Starting afresh here would overwrite whatever the damaged file still holds, so the write
    // must fail and leave the bytes unchanged.
    const KeychainResult write = runTask(backend.write(QStringLiteral("svc"), QStringLiteral("adk"), "x",
                                                       KeychainAccessibility::afterFirstUnlock));
    EXPECT_EQ(write.status, KeychainResult::otherError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{ not json"));
}
