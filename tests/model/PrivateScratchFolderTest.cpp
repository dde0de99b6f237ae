#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/PrivateScratchFolder.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// Keeps the process's runtime folder as it was.
class RuntimeFolderScope {
public:
    explicit RuntimeFolderScope(const QString& path) : m_before(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }
    ~RuntimeFolderScope() { qputenv("XDG_RUNTIME_DIR", m_before); }

private:
    QByteArray m_before;
};

// Scratch copies of plaintext go to the user's own runtime folder, in a root of this instance and
// purpose, never to the shared temporary folder that every user of the machine can list.
TEST(PrivateScratchFolderTest, TheRootIsInTheUsersRuntimeFolderAndPrivate)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner));
    const RuntimeFolderScope scope(runtime.path());
    const QString root = PrivateScratchFolder::root(QStringLiteral("preview"));
    EXPECT_EQ(QFileInfo(root).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(root).fileName(), QStringLiteral("tessarin%1-preview").arg(AppModel::instanceSuffix()));
    EXPECT_NE(QFileInfo(root).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());

    const std::optional<QString> folder = PrivateScratchFolder::makeFolder(root, QStringLiteral("copy-"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(QFileInfo(*folder).absolutePath(), QFileInfo(root).absoluteFilePath());
    for (const QString& made : {root, *folder})
        EXPECT_EQ(QFileInfo(made).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions())
            << made.toStdString();
}

// A full disk once left a fixture's scratch folder unmade: its empty path sent the model to the
// user's own data folder. The test fails instead.
TEST(PrivateScratchFolderTest, AScratchFolderThatCannotBeMadeFailsTheTest)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const RuntimeFolderScope scope(runtime.filePath(QStringLiteral("missing/deeper")));
    EXPECT_THROW({ const TempFolder folder; }, std::runtime_error);
}

} // namespace
} // namespace tessarin::test
