/*
 * Pins down how a file name becomes a preview category, which extensions count as documents, and
 * how categories are written as text. The tables are compared by size and exact content, so adding
 * an extension or a category means changing the numbers and lists here too.
 */
#include "Tessarin/Model/AttachmentPreviewCategory.h"

#include <gtest/gtest.h>

using namespace tessarin;

// Extensions match in either case, and a leading dot counts, so ".md" is text. An unlisted
// extension gives none. In "release.notes/readme" the text after the last dot is "notes/readme",
// which matches nothing; the slash is not treated specially.
TEST(AttachmentPreviewCategoryTest, NamesAreSortedByTheTextAfterTheirLastDot)
{
    using C = AttachmentPreviewCategory;
    struct Case {
        std::optional<QString> name;
        C category;
    };
    const Case cases[] = {
        {std::nullopt, C::none},
        {QString(), C::none},
        {QStringLiteral("README"), C::none},
        {QStringLiteral("notes."), C::none},
        {QStringLiteral("Photo.JPEG"), C::image},
        {QStringLiteral("movie.MKV"), C::video},
        {QStringLiteral("clip.wmv"), C::video},
        {QStringLiteral("voice.amr"), C::audio},
        {QStringLiteral("report.pdf"), C::pdf},
        {QStringLiteral("memo.pages"), C::word},
        {QStringLiteral("data.csv"), C::excel},
        {QStringLiteral("talk.key"), C::ppt},
        {QStringLiteral(".md"), C::text},
        {QStringLiteral("backup.zip"), C::none},
        {QStringLiteral("backup.7z"), C::none},
        {QStringLiteral("clip.webm"), C::none},
        {QStringLiteral("photo.heif"), C::none},
        {QStringLiteral("data.json"), C::none},
        {QStringLiteral("release.notes/readme"), C::none},
    };
    for (const Case& c : cases) {
        // The name is added to a failure because the expectation alone would show only the two
        // categories.
        SCOPED_TRACE(c.name.value_or(QStringLiteral("(absent)")).toStdString());
        EXPECT_EQ(attachmentPreviewCategory(c.name), c.category);
    }
    // Nine, six, seven, one, five, five, four and three extensions, none listed twice.
    EXPECT_EQ(attachmentPreviewExtensionTable().size(), 40);
}

TEST(AttachmentPreviewCategoryTest, DocumentExtensionsAndCaseNamesAreExact)
{
    const QSet<QString> expected{"docx", "xlsx", "xls", "csv", "pptx", "txt", "md", "log"};
    EXPECT_EQ(documentPreviewExtensions(), expected);
    // The equality above already excludes these two; naming them shows that docx and pptx do not
    // bring in their older forms.
    EXPECT_FALSE(documentPreviewExtensions().contains(QStringLiteral("doc")));
    EXPECT_FALSE(documentPreviewExtensions().contains(QStringLiteral("ppt")));

    const QList<AttachmentPreviewCategory> all = allAttachmentPreviewCategories();
    ASSERT_EQ(all.size(), 9);
    QStringList names;
    for (const AttachmentPreviewCategory category : all) {
        names.append(attachmentPreviewCategoryName(category));
        EXPECT_EQ(attachmentPreviewCategoryFromName(names.last()), category);
    }
    // Joined in list order, so reordering the categories fails here as well as renaming one.
    EXPECT_EQ(names.join(QLatin1Char(' ')), QStringLiteral("image video audio pdf word excel ppt text none"));
    // Unlike extensions, category names are case-sensitive, and an unknown name gives no value
    // rather than the category none.
    EXPECT_EQ(attachmentPreviewCategoryFromName(QStringLiteral("PDF")), std::nullopt);
    EXPECT_EQ(attachmentPreviewCategoryFromName(QString()), std::nullopt);
}
