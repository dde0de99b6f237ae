/*
 * Exercises the attachment store on two levels. The first tests call its static naming functions
 * with tables of names and expected results and touch no files. The others run on a fixture that
 * gives each test a fresh vault in a temporary folder, next to an outside folder whose one file
 * must survive. They follow files through import, move, dated storage, pruning and sweeping, and
 * check both the returned relative path and what is left on disk, including the source and the
 * scratch folder.
 */
#include "TessarinKit/Vault/AttachmentVault.h"

#include "TessarinKit/Vault/VaultFiles.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using Sanitized = AttachmentVault::SanitizedName;

// The two ids differ only in their first byte, which names the folder a blob is stored in: 01 for
// blobA and ab for blobB.
const BlobID blobA = BlobID::fromHex(u"0123456789abcdef0123456789abcdef");
const BlobID blobB = BlobID::fromHex(u"ab23456789abcdef0123456789abcdef");

// Creates missing parent folders first. A failed assertion returns from this helper alone, so the
// calling test is marked failed but runs on. The file is flushed and closed when the QFile goes
// out of scope.
void writeFile(const QString& path, const QByteArray& content = "data")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// setFileTime needs an open file. ReadWrite keeps the content, where WriteOnly alone would
// truncate it and spoil the byte count the sweep test expects.
void setAge(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Member order matters: temp has to exist before the two paths below are built from it, and it is
// destroyed after the vault. The vault's root and the outside folder are siblings, so "../outside"
// seen from the root leads to keep.txt.
struct AttachmentVaultTest : ::testing::Test {
    test::TempFolder temp;
    QString outside = temp.filePath(QStringLiteral("outside"));
    AttachmentVault vault{temp.filePath(QStringLiteral("Attachments"))};

    void SetUp() override { writeFile(outside + QStringLiteral("/keep.txt")); }
    QString inVault(const QString& relative) const { return vault.root() + QLatin1Char('/') + relative; }
    bool outsideIntact() const { return QFile::exists(outside + QStringLiteral("/keep.txt")); }
};

TEST(AttachmentVaultNamesTest, SafeExtensionsAndBlobPaths)
{
    // The extension is the text after the last dot, lower-cased. Without a dot, or with nothing
    // after it, the name itself serves, as in "README" and "photo.". Punctuation is dropped, so
    // "t-z" becomes "tz" and "-" leaves nothing. The twelve characters of "verylongext1" are too
    // many, and the result is no extension rather than a shortened one.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("Report.PDF"), QStringLiteral("pdf")},
        {QStringLiteral("archive.tar.gz"), QStringLiteral("gz")},
        {QStringLiteral("README"), QStringLiteral("readme")},
        {QStringLiteral("photo."), QStringLiteral("photo")},
        {QStringLiteral("x.verylongext1"), std::nullopt},
        {QStringLiteral("a.t-z"), QStringLiteral("tz")},
        {QStringLiteral("照片.图片"), QStringLiteral("图片")},
        {QStringLiteral("a.-"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(AttachmentVault::safeExtension(name), expected) << name.value_or(QStringLiteral("<none>")).toStdString();

    EXPECT_EQ(AttachmentVault::relativePath(blobA, QStringLiteral("Report.PDF")),
              QStringLiteral("01/0123456789abcdef0123456789abcdef.pdf"));
    EXPECT_EQ(AttachmentVault::relativePath(blobA, std::nullopt), QStringLiteral("01/0123456789abcdef0123456789abcdef"));
}

TEST(AttachmentVaultNamesTest, SanitizesFileNames)
{
    const QString chinese(100, QChar(0x6587));
    // Only the part after the last slash or backslash counts, so "dir\" has no name left and
    // becomes "file". Device names reserved on Windows get an underscore, judged by the part
    // before the first dot: "com1.tar.gz" becomes "_com1.tar" plus "gz". A 17-letter ending is too
    // long for an extension and stays in the base name. Long names are cut at 80 characters, but
    // the Chinese one already at 65, which is 195 bytes in UTF-8, so encoded size is limited as
    // well.
    const std::pair<std::optional<QString>, Sanitized> cases[] = {
        {QStringLiteral("../../etc/pa:ss?.txt"), {QStringLiteral("pa_ss_"), QStringLiteral("txt")}},
        {QStringLiteral("CON.txt"), {QStringLiteral("_CON"), QStringLiteral("txt")}},
        {QStringLiteral("com1.tar.gz"), {QStringLiteral("_com1.tar"), QStringLiteral("gz")}},
        {QStringLiteral("lpt\u00B9.log"), {QStringLiteral("_lpt\u00B9"), QStringLiteral("log")}},
        {QStringLiteral("..."), {QStringLiteral("file"), QString()}},
        {QStringLiteral(".profile"), {QStringLiteral("profile"), QString()}},
        {QStringLiteral("dir\\"), {QStringLiteral("file"), QString()}},
        {QStringLiteral("a\u202Etxt.exe"), {QStringLiteral("atxt"), QStringLiteral("exe")}},
        {QStringLiteral("name.abcdefghijklmnopq"), {QStringLiteral("name.abcdefghijklmnopq"), QString()}},
        {QString(300, QLatin1Char('a')) + QStringLiteral(".pdf"), {QString(80, QLatin1Char('a')), QStringLiteral("pdf")}},
        {chinese + QStringLiteral(".pdf"), {QString(65, QChar(0x6587)), QStringLiteral("pdf")}},
        {std::nullopt, {QStringLiteral("file"), QString()}},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(AttachmentVault::sanitizedFileName(name), expected) << name.value_or(QStringLiteral("<none>")).toStdString();

    const Sanitized report{QStringLiteral("report"), QStringLiteral("pdf")};
    // Number 0 is the plain name; higher numbers go in parentheses before the extension. Without
    // an extension no dot is added.
    EXPECT_EQ(AttachmentVault::candidateFileName(report, 0), QStringLiteral("report.pdf"));
    EXPECT_EQ(AttachmentVault::candidateFileName(report, 2), QStringLiteral("report(2).pdf"));
    EXPECT_EQ(AttachmentVault::candidateFileName({QStringLiteral("x"), QString()}, 1), QStringLiteral("x(1)"));
    EXPECT_EQ(AttachmentVault::datedFolder(QDateTime(QDate(2026, 3, 15), QTime(12, 0))), QStringLiteral("files/2026-03"));
}

TEST(AttachmentVaultNamesTest, ShownNamesLoseWhatReordersThemAndKeepTheRest)
{
    // In the first case, U+202E makes what follows it display backwards, so "fdp.exe" would appear
    // as "exe.pdf" and pass for a document. With the mark gone the real ending shows.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("报告\u202Efdp.exe"), QStringLiteral("报告fdp.exe")},
        {QStringLiteral("\u202Dleft\u202Aembed\u202Bright\u202C.txt"), QStringLiteral("leftembedright.txt")},
        {QStringLiteral("\u2066a\u2067b\u2068c\u2069.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral("mark\u200E\u200F.txt"), QStringLiteral("mark.txt")},
        // Right-to-left names read right to left without any of them.
        {QStringLiteral("تقرير.pdf"), QStringLiteral("تقرير.pdf")},
        {QStringLiteral("דוח שנתי.docx"), QStringLiteral("דוח שנתי.docx")},
        // What joins an emoji and a line break are no direction characters.
        {QStringLiteral("家\U0001F468\u200D\U0001F469.png"), QStringLiteral("家\U0001F468\u200D\U0001F469.png")},
        {QStringLiteral("a\nb.txt"), QStringLiteral("a\nb.txt")},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(AttachmentVault::withoutDirectionControls(name), shown) << name.toStdString();
    // A plain name is shown as it is saved.
    const QString spoof = QStringLiteral("invoice\u202Efdp.exe");
    // Both sides give "invoicefdp.exe". The two functions drop the override separately, so a
    // change to one has to be matched in the other.
    EXPECT_EQ(AttachmentVault::withoutDirectionControls(spoof),
              AttachmentVault::candidateFileName(AttachmentVault::sanitizedFileName(spoof), 0));
}

TEST_F(AttachmentVaultTest, StoresFilesPrivatelyUnderTheirPaths)
{
    // Constructing the vault is enough to create both folders with no read access for group or
    // others.
    EXPECT_EQ(QFileInfo(vault.root()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(QFileInfo(vault.scratch()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_TRUE(QFileInfo(vault.scratch()).isDir());

    const QString source = temp.filePath(QStringLiteral("src.pdf"));
    writeFile(source, "pdf bytes");
    // importFile copies and leaves the source in place, while moveFile below consumes it. The
    // later steps rely on this, as the same source is used for both.
    const QString relative = vault.importFile(source, blobA, QStringLiteral("Report.PDF"));
    EXPECT_EQ(relative, QStringLiteral("01/0123456789abcdef0123456789abcdef.pdf"));
    EXPECT_TRUE(vault.fileExists(relative));
    EXPECT_TRUE(QFile::exists(source));
    // ExeOwner is in the mask too: a stored attachment must not be executable even for its owner.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ExeOwner;
    EXPECT_EQ(QFileInfo(vault.url(relative)).permissions() & others, 0);

    const QString moved = vault.moveFile(source, blobB, std::nullopt);
    EXPECT_EQ(moved, QStringLiteral("ab/ab23456789abcdef0123456789abcdef"));
    EXPECT_FALSE(QFile::exists(source));

    const QString favorite = vault.importFavoriteFile(vault.url(moved), blobB.toByteArray(), QStringLiteral("n.txt"));
    EXPECT_EQ(favorite, QStringLiteral("favorites/ab/ab23456789abcdef0123456789abcdef.txt"));
    // Here source and destination are the same file. The call returns the same path and the file
    // has to be still there.
    EXPECT_EQ(vault.importFavoriteFile(vault.url(favorite), blobB.toByteArray(), QStringLiteral("n.txt")), favorite);
    EXPECT_TRUE(vault.fileExists(favorite));
    // An id of 15 bytes is one short of the 16 behind 32 hex digits. It is refused with
    // ProtoError, not with the vault's own error type.
    EXPECT_THROW(vault.importFavoriteFile(vault.url(moved), QByteArray(15, 'x'), std::nullopt), ProtoError);

    const QString scratch = vault.scratchFile(QStringLiteral("seal"));
    EXPECT_TRUE(QFileInfo(scratch).fileName().startsWith(QStringLiteral("seal-")));
    // Two calls with the same prefix must not give the same path, or two operations could write
    // into one scratch file.
    EXPECT_NE(scratch, vault.scratchFile(QStringLiteral("seal")));
    EXPECT_EQ(QFileInfo(scratch).path(), vault.scratch());
}

TEST_F(AttachmentVaultTest, FavoriteImportThroughALinkedDataFolderKeepsTheFile)
{
    // The link points at the folder that contains it, so linked/Attachments and Attachments are
    // one folder under two spellings. Comparing path strings would not reveal that.
    const QString linked = temp.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(temp.path(), linked));
    AttachmentVault throughLink(linked + QStringLiteral("/Attachments"));
    const QString favorite = QStringLiteral("favorites/ab/ab23456789abcdef0123456789abcdef.txt");
    writeFile(throughLink.url(favorite), "only copy");

    // The same file named through the link is the file itself, never removed before a copy.
    const QString sameFile = linked + QStringLiteral("/Attachments/") + favorite;
    EXPECT_EQ(throughLink.importFavoriteFile(sameFile, blobB.toByteArray(), QStringLiteral("n.txt")), favorite);
    QFile kept(throughLink.url(favorite));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The content is compared because a file emptied by copying it onto itself would still exist.
    EXPECT_EQ(kept.readAll(), "only copy");

    // A source that cannot be read leaves the stored file as it was.
    EXPECT_THROW(throughLink.importFavoriteFile(temp.filePath(QStringLiteral("missing")), blobB.toByteArray(),
                                                QStringLiteral("n.txt")),
                 AttachmentVault::VaultError);
    EXPECT_TRUE(throughLink.fileExists(favorite));
    // The failed import must not leave a partial copy in scratch either.
    EXPECT_TRUE(vaultfiles::listFolder(throughLink.scratch()).isEmpty());
}

TEST_F(AttachmentVaultTest, DatedFilesGetUniqueNames)
{
    const QDateTime march(QDate(2026, 3, 2), QTime(10, 0));
    QStringList stored;
    for (int i = 0; i < 3; ++i) {
        const QString source = temp.filePath(QStringLiteral("r%1").arg(i));
        writeFile(source);
        // The source is moved, so each round needs a new one. The name is the same each time, and
        // the first free candidate is taken: report.pdf, then (1), then (2).
        stored.append(vault.storeDatedFile(source, QStringLiteral("report.pdf"), march));
        EXPECT_FALSE(QFile::exists(source));
    }
    EXPECT_EQ(stored, (QStringList{QStringLiteral("files/2026-03/report.pdf"), QStringLiteral("files/2026-03/report(1).pdf"),
                                   QStringLiteral("files/2026-03/report(2).pdf")}));

    // A failed rename leaves no placeholder behind, and storeFile falls back to the blob path.
    EXPECT_THROW(vault.storeDatedFile(temp.filePath(QStringLiteral("missing")), QStringLiteral("x.txt"), march),
                 AttachmentVault::VaultError);
    EXPECT_FALSE(vault.fileExists(QStringLiteral("files/2026-03/x.txt")));

    const QString source = temp.filePath(QStringLiteral("named.txt"));
    writeFile(source);
    // The name is reduced to its last component, b.txt, so the "a/.." in it never becomes part of
    // a path. Unlike storeDatedFile, this call keeps the source.
    EXPECT_EQ(vault.importNamedFile(source, blobA, QStringLiteral("a/../b.txt"), march), QStringLiteral("files/2026-03/b.txt"));
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_TRUE(QDir(vault.scratch()).isEmpty());
}

TEST_F(AttachmentVaultTest, NeverTouchesPathsOutsideItsFolder)
{
    // A relative path that climbs out, an absolute one, and folders that are links to elsewhere.
    ASSERT_TRUE(QFile::link(outside, inVault(QStringLiteral("01"))));
    // With these links in place, a blob whose id starts with 01 and any dated file would land in
    // the outside folder if the vault followed them.
    ASSERT_TRUE(QFile::link(outside, inVault(QStringLiteral("files"))));
    for (const QString& path : {QStringLiteral("../outside/keep.txt"), outside + QStringLiteral("/keep.txt"),
                                QStringLiteral("01/keep.txt"), QStringLiteral("favorites/../../outside/keep.txt"),
                                QString()}) {
        // removeFile refuses such a path quietly, whereas url throws for the same path.
        vault.removeFile(path);
        EXPECT_THROW(vault.url(path), AttachmentVault::VaultError) << path.toStdString();
    }
    EXPECT_TRUE(outsideIntact());

    const QString source = temp.filePath(QStringLiteral("src"));
    writeFile(source);
    EXPECT_THROW(vault.importFile(source, blobA, std::nullopt), AttachmentVault::VaultError);
    EXPECT_THROW(vault.storeDatedFile(source, QStringLiteral("x"), QDateTime::currentDateTime()), AttachmentVault::VaultError);
    // The listing shows that the refused imports left no new file behind the links.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("keep.txt")});

    vault.pruneFiles({}, {});
    // A cutoff of tomorrow makes everything old enough, so age does not protect keep.txt here.
    EXPECT_EQ(vault.sweepStaleFiles({}, {}, QDateTime::currentDateTime().addDays(1)), 0);
    EXPECT_TRUE(vault.datedFiles().isEmpty());
    EXPECT_TRUE(outsideIntact());

    // reset has to remove the links themselves and not descend into them. It leaves an existing
    // scratch folder behind.
    vault.reset();
    EXPECT_TRUE(outsideIntact());
    EXPECT_TRUE(QFileInfo(vault.scratch()).isDir());
}

TEST_F(AttachmentVaultTest, PrunesOnlyUnreferencedFiles)
{
    const QString keptBlob = QStringLiteral("01/0123456789abcdef0123456789abcdef.pdf");
    const QString dropBlob = QStringLiteral("ab/ab23456789abcdef0123456789abcdef");
    for (const QString& path : {keptBlob, dropBlob, QStringLiteral("files/2026-03/keep.txt"),
                                QStringLiteral("files/2026-03/drop.txt"), QStringLiteral("favorites/ab/x"),
                                QStringLiteral(".scratch/seal-1"), QStringLiteral("notes/zz")})
        writeFile(inVault(path));

    // The first set holds blob ids as hex, the second relative paths of dated files. Favorites,
    // scratch files and folders of other names such as notes stay, though neither set mentions
    // them.
    vault.pruneFiles({blobA.hex()}, {QStringLiteral("files/2026-03/keep.txt")});
    EXPECT_TRUE(vault.fileExists(keptBlob));
    EXPECT_FALSE(vault.fileExists(dropBlob));
    EXPECT_TRUE(vault.fileExists(QStringLiteral("files/2026-03/keep.txt")));
    EXPECT_FALSE(vault.fileExists(QStringLiteral("files/2026-03/drop.txt")));
    EXPECT_TRUE(vault.fileExists(QStringLiteral("favorites/ab/x")));
    EXPECT_TRUE(vault.fileExists(QStringLiteral(".scratch/seal-1")));
    EXPECT_TRUE(vault.fileExists(QStringLiteral("notes/zz")));

    vault.clearScratch();
    EXPECT_TRUE(QDir(vault.scratch()).isEmpty());
    QDir(vault.scratch()).removeRecursively();
    // Clearing must also cope with a scratch folder that no longer exists.
    vault.clearScratch();
}

TEST_F(AttachmentVaultTest, SweepsOnlyStaleCandidates)
{
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-3600);
    // stale says whether the file is back-dated before the sweep, removed whether the sweep is
    // expected to delete it. Rows with stale but not removed are spared for a reason other than
    // age.
    struct Item {
        QString path;
        bool stale;
        bool removed;
    };
    const Item items[] = {
        {QStringLiteral("01/0123456789abcdef0123456789abcdef.pdf"), true, true},
        {QStringLiteral("01/0123456789abcdef0123456789abcdee"), false, false}, // too new
        {QStringLiteral("01/not-a-hex-id.txt"), true, false},
        {QStringLiteral("01/ff23456789abcdef0123456789abcdef"), true, false}, // wrong folder
        {QStringLiteral("ab/ab23456789abcdef0123456789abcdef"), true, false}, // kept id
        {QStringLiteral("files/2026-01/old.txt"), true, true},
        {QStringLiteral("files/2026-01/kept.txt"), true, false},
        {QStringLiteral("files/misc/old.txt"), true, false},
    };
    for (const Item& item : items) {
        writeFile(inVault(item.path), "12345");
        // Back-dating comes after writing, since a write sets the modification time to now. Two
        // days old lies well before the cutoff of one hour ago.
        if (item.stale)
            setAge(inVault(item.path), old);
    }
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), inVault(QStringLiteral("01/0123456789abcdef0123456789abcdea"))));

    // The argument order is the reverse of pruneFiles: paths of dated files to keep come first,
    // then blob ids as hex.
    const qint64 removed = vault.sweepStaleFiles({QStringLiteral("files/2026-01/kept.txt")},
                                                 {QStringLiteral("ab23456789abcdef0123456789abcdef")}, cutoff);
    // The result counts bytes, not files: two files of 5 bytes each are removed.
    EXPECT_EQ(removed, 10);
    for (const Item& item : items)
        EXPECT_EQ(vault.fileExists(item.path), !item.removed) << item.path.toStdString();
    EXPECT_TRUE(outsideIntact());

    writeFile(inVault(QStringLiteral("files/2026-01/late.txt")));
    setAge(inVault(QStringLiteral("files/2026-01/late.txt")), old);
    // The callback asks whether to stop. Answering true ends the sweep with Cancelled instead of a
    // byte count.
    EXPECT_THROW(vault.sweepStaleFiles({}, {}, cutoff, [] { return true; }), AttachmentVault::Cancelled);
}

} // namespace
} // namespace tessarin
