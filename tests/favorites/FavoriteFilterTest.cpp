/*
 * Runs sample favorites through the filter and the display-title function and compares the results
 * with expected strings. Two builders make the input: one a favorite with a fresh random ID, the
 * other a saved copy of a moment with or without a link and an image. The filter gets those copies
 * in a separate map keyed by favorite ID, so a moment's extra kinds depend on both the record and
 * its map entry. Results are compared as display titles, which ties the filter cases to the
 * fallback titles tested after them.
 */
#include "Tessarin/Favorites/FavoriteFilter.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using MediaKind = MomentFavoriteSnapshot::Media::Kind;

FavoriteRecord record(FavoriteKind kind, std::optional<QString> title, std::optional<QString> body, qint64 createdAt,
                      std::optional<qint64> size = std::nullopt)
{
    FavoriteRecord r;
    r.favID = SyncItemID::random();
    r.kind = kind;
    r.title = std::move(title);
    r.body = std::move(body);
    r.createdAt = createdAt;
    r.sizeBytes = size;
    return r;
}

MomentFavoriteSnapshot snapshot(bool link, bool media)
{
    QList<MomentFavoriteSnapshot::Media> items;
    if (media)
        items.append(MomentFavoriteSnapshot::Media(MediaKind::image, QStringLiteral("m0.png"), std::nullopt, std::nullopt, 1, 1));
    std::optional<MomentFavoriteSnapshot::Link> saved;
    if (link)
        saved.emplace(QUrl(QStringLiteral("https://example.org")), QStringLiteral("例子"), std::nullopt);
    return MomentFavoriteSnapshot(QStringLiteral("小林"), 1, QStringLiteral("t"), saved, items);
}

TEST(FavoriteFilterTest, KindsQueryAndOrder)
{
    // The times are out of order, so the newest-first result has to come from the filter. Records
    // of equal time are expected in input order: "Shopping" before the untitled text at 30,
    // "withLink" before "unread" at 20. Positions 3 and 5 are used below to attach copies, so a
    // new record belongs at the end.
    const std::vector<FavoriteRecord> all{
        record(FavoriteKind::text, QStringLiteral("Shopping"), QStringLiteral("milk"), 30),
        record(FavoriteKind::link, QStringLiteral("Docs"), QStringLiteral("https://list.example"), 50),
        record(FavoriteKind::image, std::nullopt, std::nullopt, 40),
        record(FavoriteKind::moment, QStringLiteral("withLink"), std::nullopt, 20),        // copy with link and media
        record(FavoriteKind::moment, QStringLiteral("unread"), std::nullopt, 20, 10),      // no copy, a saved size
        record(FavoriteKind::moment, QStringLiteral("bare"), std::nullopt, 10, 0),         // copy without media, no size
        record(FavoriteKind::file, QStringLiteral("report.pdf"), std::nullopt, 60),
        record(FavoriteKind::voice, std::nullopt, std::nullopt, 0),
        record(FavoriteKind::text, std::nullopt, QStringLiteral("a LIST of books"), 30), // same time as "Shopping"
    };
    // Position 4, "unread", gets no entry on purpose: its size is then the only hint of media.
    MomentSnapshotMap snapshots;
    snapshots.insert(all[3].favID, snapshot(true, true));
    snapshots.insert(all[5].favID, snapshot(false, false));

    struct Case {
        std::optional<FavoriteKind> kind;
        QString query;
        QStringList titles; // display titles, in the order listed
    };
    // Under image, "withLink" counts through its copy's media and "unread" through its size of 10,
    // while "bare" has a copy without media and drops out. Under link, "unread" is missing because
    // no copy shows a link. The query 图片 finds nothing although a row displays 图片与视频, since that
    // fallback title is not stored in the record.
    const std::vector<Case> cases{
        {std::nullopt, {}, {"report.pdf", "Docs", "图片与视频", "Shopping", "文本", "withLink", "unread", "bare", "语音"}},
        {FavoriteKind::link, {}, {"Docs", "withLink"}},
        {FavoriteKind::image, {}, {"图片与视频", "withLink", "unread"}},
        {FavoriteKind::moment, {}, {"withLink", "unread", "bare"}},
        {FavoriteKind::text, {}, {"Shopping", "文本"}},
        {FavoriteKind::file, {}, {"report.pdf"}},
        {FavoriteKind::voice, {}, {"语音"}},
        // Title and body, letter case ignored, the query trimmed; nothing else is searched.
        {std::nullopt, QStringLiteral("  list\n"), {"Docs", "文本"}},
        {FavoriteKind::text, QStringLiteral("MILK"), {"Shopping"}},
        {std::nullopt, QStringLiteral(" \t"), {"report.pdf", "Docs", "图片与视频", "Shopping", "文本", "withLink", "unread", "bare", "语音"}},
        {std::nullopt, QStringLiteral("图片"), {}},
        {FavoriteKind::voice, QStringLiteral("Docs"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(favoriteKindTitle(c.kind).toStdString() + " / " + c.query.toStdString());
        QStringList titles;
        for (const FavoriteRecord& kept : FavoriteFilter::filtered(all, c.kind, c.query, snapshots))
            titles.append(favoriteDisplayTitle(kept));
        // Comparing whole lists checks membership and order together; it can tell records apart
        // because the nine display titles all differ.
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(FavoriteFilterTest, DisplayTitleFallsBackToTheKindOnlyWhenEmpty)
{
    // A present but empty title falls back just as a missing one does, yet two spaces count as a
    // title and are shown untrimmed, unlike a query.
    EXPECT_EQ(favoriteDisplayTitle(record(FavoriteKind::link, QString(), std::nullopt, 0)), QStringLiteral("链接"));
    EXPECT_EQ(favoriteDisplayTitle(record(FavoriteKind::moment, std::nullopt, std::nullopt, 0)), QStringLiteral("朋友圈"));
    EXPECT_EQ(favoriteDisplayTitle(record(FavoriteKind::text, QStringLiteral("  "), std::nullopt, 0)), QStringLiteral("  "));
}

// A picture's or a voice message's title is its file name when it had one: an override there (left
// by another device) would show 风景\u202Egpj.exe as 风景exe.jpg. The isolates around the names of
// an unnamed one's sender and conversation stay, so a right-to-left name keeps to its place.
TEST(FavoriteFilterTest, APicturesOrVoicesTitleHasNoOverridesButKeepsItsIsolates)
{
    // U+2068 opens an isolate and U+2069 closes it; both pairs must come back unchanged.
    const QString isolatedSender = QStringLiteral("\u2068سارة\u2069 · \u2068周末爬山\u2069");
    const struct {
        FavoriteKind kind;
        QString title;
        QString shown;
    } cases[] = {
        {FavoriteKind::image, QStringLiteral("风景\u202Egpj.exe"), QStringLiteral("风景gpj.exe")},
        {FavoriteKind::voice, QStringLiteral("\u202B录音\u202C.m4a"), QStringLiteral("录音.m4a")},
        {FavoriteKind::image, isolatedSender, isolatedSender},
        {FavoriteKind::voice, isolatedSender, isolatedSender},
    };
    for (const auto& c : cases)
        EXPECT_EQ(favoriteDisplayTitle(record(c.kind, c.title, std::nullopt, 0)), c.shown) << c.title.toStdString();
}

} // namespace
} // namespace tessarin::test
