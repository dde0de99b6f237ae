#include "Tessarin/Attachments/UniqueFileName.h"

#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// One export or save job after another within one `taken`: each row sees the names before it.
TEST(UniqueFileNameTest, TakenNamesGetACounterBeforeTheExtension)
{
    test::TempFolder folder;
    for (const char* name : {"a%2.pdf", "README", "a.jpg", "a(1).jpg", "聊天记录.txt", ".hidden"})
        ASSERT_TRUE(QFile(folder.filePath(QString::fromUtf8(name))).open(QIODevice::WriteOnly)) << name;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("notes.txt")));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("nowhere/x")), folder.filePath(QStringLiteral("link.txt"))));

    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"a%2.pdf", "a%2(1).pdf"},
        {"README", "README(1)"},
        {"notes.txt", "notes(1).txt"},
        {"a.jpg", "a(2).jpg"},
        {"b.jpg", "b.jpg"},
        {"聊天记录.txt", "聊天记录(1).txt"},
        // Saving through a dangling link would write wherever it points.
        {"link.txt", "link(1).txt"},
        {".hidden", ".hidden(1)"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"archive.tar.gz", "archive.tar(1).gz"},
        // Names chosen in the same job count, whatever their letter case.
        {"b.pdf", "b.pdf"},
        {"B.pdf", "B(1).pdf"},
        {"b.pdf", "b(2).pdf"},
    };
    QSet<QString> taken;
    for (const auto& c : cases)
        EXPECT_EQ(uniqueFileName(folder.path(), QString::fromUtf8(c.name), taken), QString::fromUtf8(c.expected)) << c.name;
}

} // namespace
} // namespace tessarin
