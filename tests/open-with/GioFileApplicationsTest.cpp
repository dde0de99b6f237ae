/*
 * Exercises GioFileApplications against a prepared set of desktop entries: first looking up a type
 * and its applications, then launching one. The lookup test feeds the type derived from a file
 * name into the default and list queries. The launch test checks results through a record file
 * named by TESSARIN_OPENED_RECORD, which opened() reads back as one entry per line.
 */
#include "Tessarin/Platform/OpenWith/GioFileApplications.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

QStringList ids(const QList<FileApplications::Application>& applications)
{
    QStringList list;
    for (const FileApplications::Application& application : applications)
        list.append(application.id);
    return list;
}

// A record that can't be opened yields an empty list, so polling can begin before the file exists.
// Skipping empty parts makes "a\n" one entry, not two.
QStringList opened()
{
    QFile record(qEnvironmentVariable("TESSARIN_OPENED_RECORD"));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The folders of tests/open-with/CMakeLists.txt: Alpha and Beta open notes, Beta by default; a
// hidden entry opens them too, and Other opens another type.
TEST(GioFileApplicationsTest, TheDesktopsApplicationsForATypeWithTheirNamesAndTheDefault)
{
    const GioFileApplications applications;
    // No such file is created in this test, so the name alone has to yield the type.
    const QString note = applications.typeOf(QStringLiteral("周报.tnote"));
    EXPECT_EQ(note, QStringLiteral("text/x-tessarin-note"));

    const std::optional<FileApplications::Application> preferred = applications.defaultApplication(note);
    ASSERT_TRUE(preferred);
    EXPECT_EQ(preferred->id, QStringLiteral("beta.desktop"));
    EXPECT_EQ(preferred->name, QStringLiteral("Beta & Notes"));

    const QList<FileApplications::Application> all = applications.applications(note);
    EXPECT_EQ(ids(all), (QStringList{"beta.desktop", "alpha.desktop"})) << "the default first; hidden entries left out";
    // Fatal on mismatch, because at(1) below needs two elements.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(1).name, QStringLiteral("Alpha 阅读器"));
    EXPECT_FALSE(all.at(1).icon.isNull()) << "the icon the entry names";
    EXPECT_TRUE(all.at(0).icon.isNull()) << "an entry without one";

    EXPECT_TRUE(applications.applications(QStringLiteral("text/x-tessarin-unknown")).isEmpty());
    EXPECT_FALSE(applications.defaultApplication(QStringLiteral("text/x-tessarin-unknown")));
    EXPECT_TRUE(applications.applications(QString()).isEmpty());
}

TEST(GioFileApplicationsTest, AFileOpensOnlyWithAnApplicationListedForItsType)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("周报.tnote"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("notes");
    out.close();
    // A record left from an earlier run would satisfy the wait below before alpha has written
    // anything.
    QFile::remove(qEnvironmentVariable("TESSARIN_OPENED_RECORD"));
    const GioFileApplications applications;

    // Listed for another type, hidden, or unknown: nothing starts.
    for (const char* id : {"other.desktop", "hidden.desktop", "missing.desktop", "../beta.desktop"})
        EXPECT_TRUE(applications.open(file, QString::fromLatin1(id))) << id;
    // An empty optional means the launch was accepted; the refused ids above each return a value.
    EXPECT_EQ(applications.open(file, QStringLiteral("alpha.desktop")), std::nullopt);
    // The record may appear only after open() returns, so poll for up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return !opened().isEmpty(); }, 10000));
    EXPECT_EQ(opened(), QStringList{file}) << "alpha alone, with the file";
}
