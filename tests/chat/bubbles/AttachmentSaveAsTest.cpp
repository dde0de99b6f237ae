/*
 * Checks saving attachments where the user chooses, from the proposed name to the finished copy. A
 * peer's file name is cleaned and offered in a file dialog, which the tests answer in code; a save
 * job then does the copying, and its finished signal is awaited before the disk is read. The
 * dialog tests pass no window, so they find the job among the children of the application object.
 * The last used folder is kept in QSettings, which outlives a test, so a guard restores it.
 */
#include "Tessarin/Attachments/AttachmentSaveAs.h"

#include "Tessarin/Attachments/AttachmentSaveJob.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// Returns the path so that calls can be nested; the QFile is closed by its destructor, so the
// bytes are written out before the caller uses it.
QString writtenFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves
    // that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the remembered chooser folder back as it was.
class RememberedFolderGuard {
public:
    RememberedFolderGuard() : m_saved(QSettings().value(QStringLiteral("fileDialogFolder"))) {}
    ~RememberedFolderGuard()
    {
        // An invalid QVariant means the key was absent at the start, so it is removed again and
        // not stored as an empty value.
        if (m_saved.isValid())
            QSettings().setValue(QStringLiteral("fileDialogFolder"), m_saved);
        else
            QSettings().remove(QStringLiteral("fileDialogFolder"));
    }

private:
    QVariant m_saved;
};

// Waits for the copy job that the accepted dialog started.
bool copiesEnd(QObject* owner)
{
    // Exactly one job may be there, so a finished job has to be gone from its owner before the
    // next test looks.
    const QList<AttachmentSaveJob*> jobs = owner->findChildren<AttachmentSaveJob*>(Qt::FindDirectChildrenOnly);
    if (jobs.size() != 1)
        return false;
    // wait() counts only signals emitted while it runs, so nothing may run the event loop between
    // answering the dialog and this call.
    QSignalSpy finished(jobs.first(), &AttachmentSaveJob::finished);
    return finished.wait(10000);
}

TEST(AttachmentSaveAsTest, APeersFileNameIsOfferedAsOneSafeFileName)
{
    const QUrl source = QUrl::fromLocalFile(QStringLiteral("/vault/ab/abcdef.pdf"));
    // The part after the last slash or backslash is kept, then direction marks, control characters
    // and leading dots go. Dots alone give "file", whereas an empty or blank name falls back to
    // the stored file's "abcdef.pdf". The long name is cut to 80 letters but keeps its ".pdf". The
    // literal with \x7f is split before "c.txt" because a hex escape takes in every hex digit that
    // follows, and c is one.
    const struct {
        const char* label;
        QString name;
        QString expected;
    } cases[] = {
        {"parent folders", QStringLiteral("../../x"), QStringLiteral("x")},
        {"a hidden autostart entry", QStringLiteral(".config/autostart/update.desktop"),
         QStringLiteral("update.desktop")},
        {"backslashes", QStringLiteral("C:\\Users\\a\\run.bat"), QStringLiteral("run.bat")},
        {"a template marker", QStringLiteral("a%2.pdf"), QStringLiteral("a%2.pdf")},
        {"a direction override", QString::fromUtf8("invoice\u202Efdp.exe"), QStringLiteral("invoicefdp.exe")},
        {"isolates and marks", QString::fromUtf8("\u2067a\u2069\u200F.txt"), QStringLiteral("a.txt")},
        {"NUL and control characters", QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01\x1b\x7f" "c.txt"),
         QStringLiteral("abc.txt")},
        {"a leading dot", QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {"only dots", QStringLiteral("..."), QStringLiteral("file")},
        {"empty", QString(), QStringLiteral("abcdef.pdf")},
        {"blank", QStringLiteral("   "), QStringLiteral("abcdef.pdf")},
        {"1 MiB long", QString(1 << 20, QLatin1Char('a')) + QStringLiteral(".pdf"),
         QString(80, QLatin1Char('a')) + QStringLiteral(".pdf")},
    };
    for (const auto& c : cases) {
        const QString offered = safeSaveName(AttachmentSaveItem{source, c.name});
        EXPECT_EQ(offered, c.expected) << c.label;
        EXPECT_FALSE(offered.contains(QLatin1Char('/')) || offered.startsWith(QLatin1Char('.'))) << c.label;
        // The limit is in UTF-8 bytes, not characters: 100 characters of three bytes each would
        // already make 300.
        EXPECT_LE(offered.toUtf8().size(), 255) << c.label;
    }
}

TEST(AttachmentSaveAsTest, TheSaveDialogProposesTheSafeNameInTheLastFolderAndCopiesOffTheWindow)
{
    // Comes first, so it reads the setting before remember() changes it.
    RememberedFolderGuard guard;
    test::TempFolder vault;
    test::TempFolder downloads;
    FileDialogFolder::remember(downloads.path());
    const QString stored = writtenFile(vault.filePath(QStringLiteral("0a1b.desktop")), "[Desktop Entry]\n");

    // The dialog is returned without waiting for an answer, so the test can look at its proposal
    // before accepting it.
    QFileDialog* dialog = presentAttachmentSaveAs(
        {AttachmentSaveItem{QUrl::fromLocalFile(stored), QStringLiteral(".config/autostart/update.desktop")}}, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(downloads.path()).canonicalPath());
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(QDir::cleanPath(dialog->selectedFiles().first()),
              QDir(downloads.path()).filePath(QStringLiteral("update.desktop")));

    // accept() is protected in QFileDialog but public in QDialog. The cast makes the call compile,
    // and virtual dispatch still reaches QFileDialog's version.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(copiesEnd(QCoreApplication::instance()));
    // Hidden entries are listed too, so a leftover dot file or a ".config" folder would fail the
    // test.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("update.desktop")});
    EXPECT_EQ(contentOf(downloads.filePath(QStringLiteral("update.desktop"))), QByteArray("[Desktop Entry]\n"));
    EXPECT_EQ(QDir(FileDialogFolder::initial()).canonicalPath(), QDir(downloads.path()).canonicalPath());
}

TEST(AttachmentSaveAsTest, SeveralFilesLandInTheChosenFolderUnderFreeNames)
{
    RememberedFolderGuard guard;
    test::TempFolder vault;
    test::TempFolder target;
    // Takes the first attachment's name in advance, so its copy has to move aside and this content
    // must survive.
    writtenFile(target.filePath(QStringLiteral("a%2.pdf")), "kept");
    const QUrl one = QUrl::fromLocalFile(writtenFile(vault.filePath(QStringLiteral("1.pdf")), "one"));
    const QUrl two = QUrl::fromLocalFile(writtenFile(vault.filePath(QStringLiteral("2.pdf")), "two"));
    const QUrl three = QUrl::fromLocalFile(writtenFile(vault.filePath(QStringLiteral("3.pdf")), "three"));
    const QUrl missing = QUrl::fromLocalFile(vault.filePath(QStringLiteral("gone.pdf")));

    // "a%2.pdf" is taken on disk, so the first copy becomes "a%2(1).pdf". The second is cleaned to
    // "x.pdf". The third differs from it only in case, which counts as taken even where the file
    // system tells them apart, hence "X(1).pdf". The last has no source file and yields nothing.
    QFileDialog* dialog = presentAttachmentSaveAs({AttachmentSaveItem{one, QStringLiteral("a%2.pdf")},
                                                   AttachmentSaveItem{two, QStringLiteral("../x.pdf")},
                                                   AttachmentSaveItem{three, QStringLiteral("X.pdf")},
                                                   AttachmentSaveItem{missing, QStringLiteral("y.pdf")}},
                                                  nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->setDirectory(target.path());
    dialog->selectFile(target.path());
    // Emitted by hand in place of the user's choice. The dialog itself has not been accepted, so
    // it is closed further down.
    Q_EMIT dialog->fileSelected(target.path());
    ASSERT_TRUE(copiesEnd(QCoreApplication::instance()));
    dialog->close();

    EXPECT_EQ(contentOf(target.filePath(QStringLiteral("a%2.pdf"))), QByteArray("kept"));
    EXPECT_EQ(contentOf(target.filePath(QStringLiteral("a%2(1).pdf"))), QByteArray("one"));
    EXPECT_EQ(contentOf(target.filePath(QStringLiteral("x.pdf"))), QByteArray("two"));
    EXPECT_EQ(contentOf(target.filePath(QStringLiteral("X(1).pdf"))), QByteArray("three"));
    EXPECT_FALSE(QFile::exists(target.filePath(QStringLiteral("y.pdf"))));
    // The four are the file that was there before and three copies; the missing source added no
    // entry.
    EXPECT_EQ(QDir(target.path()).count(), 4u + 2u); // with "." and ".."
}

TEST(AttachmentSaveAsTest, AStoppedCopyLeavesNothingAtItsTarget)
{
    test::TempFolder folder;
    const QString source = writtenFile(folder.filePath(QStringLiteral("big.bin")), QByteArray(3 << 20, 'x'));
    const QString target = folder.filePath(QStringLiteral("copy.bin"));
    std::stop_source stop;
    // Requested before the copy begins, so the result does not depend on timing.
    stop.request_stop();
    EXPECT_FALSE(saveAttachmentCopy(source, target, stop.get_token()));
    EXPECT_FALSE(QFile::exists(target));

    QObject owner;
    auto* job = new AttachmentSaveJob({{source, target}}, &owner);
    QSignalSpy finished(job, &AttachmentSaveJob::finished);
    // Cancelled before it starts, the job must still emit finished, or the wait below would time
    // out.
    job->cancel();
    job->start();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_FALSE(QFile::exists(target));

    // Destroying the owner mid-way stops the job without a finished signal reaching anyone.
    auto* running = new AttachmentSaveJob({{source, target}}, &owner);
    running->start();
    // A QObject leaves its parent's child list when destroyed, so owner does not delete the job a
    // second time.
    delete running;
    // The deletion may come before, during or after the copying. Both no target and a complete one
    // of 3 MiB are therefore accepted, but not a partial file.
    EXPECT_TRUE(!QFile::exists(target) || contentOf(target) == QByteArray(3 << 20, 'x'));
}

TEST(FileDialogFolderTest, ChoosersStartInTheLastFolderWhileItExistsElseAtHome)
{
    RememberedFolderGuard guard;
    test::TempFolder place;
    const QString inner = place.filePath(QStringLiteral("inner"));
    ASSERT_TRUE(QDir().mkpath(inner));

    // No such file exists, so its parent folder is what gets remembered; an existing folder, as in
    // the next case, is remembered itself.
    FileDialogFolder::remember(QDir(inner).filePath(QStringLiteral("saved.pdf"))); // a file's folder
    EXPECT_EQ(FileDialogFolder::initial(), inner);
    EXPECT_EQ(FileDialogFolder::proposedPath(QStringLiteral("a.pdf")), QDir(inner).filePath(QStringLiteral("a.pdf")));
    FileDialogFolder::remember(place.path()); // a chosen folder itself
    EXPECT_EQ(FileDialogFolder::initial(), QDir::cleanPath(place.path()));
    // A relative path is ignored and leaves the earlier folder in place.
    FileDialogFolder::remember(QStringLiteral("relative/x.pdf")); // never the working folder
    EXPECT_EQ(FileDialogFolder::initial(), QDir::cleanPath(place.path()));

    FileDialogFolder::remember(inner);
    // The folder vanishes after it was remembered, so initial() has to check that it exists each
    // time it is asked, and falls back to home.
    ASSERT_TRUE(QDir(inner).removeRecursively());
    EXPECT_EQ(FileDialogFolder::initial(), QDir::homePath());
}

} // namespace
} // namespace tessarin
