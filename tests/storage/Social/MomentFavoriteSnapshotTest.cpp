// The manifest bytes are shared with other builds and devices, so they are pinned exactly.
#include "TessarinStorage/Social/MomentFavoriteSnapshot.h"

#include <gtest/gtest.h>

using tessarin::MomentFavoriteSnapshot;
using Media = MomentFavoriteSnapshot::Media;
using Link = MomentFavoriteSnapshot::Link;

namespace {

// Covers each kind of character the writer treats differently: quotes, slashes, a backslash,
// newline, tab, a control character and non-ASCII text. The two media items complement each other:
// the image has a name and dimensions but no poster, the video a poster and nothing else optional.
MomentFavoriteSnapshot fullSnapshot()
{
    // The literal is split before "end" because a hex escape takes as many hex digits as follow
    // it: unsplit, the e would join the 01 and make character 0x1e.
    return MomentFavoriteSnapshot(
        QStringLiteral("小明 \"Ming\""), 1765960000123, QStringLiteral("路径 a/b\\c\n\t\x01" "end"),
        Link(QUrl(QStringLiteral("https://example.com/p?q=1")), QStringLiteral("标题"), std::nullopt),
        {Media(Media::Kind::image, QStringLiteral("f0123/0.jpg"), std::nullopt, QStringLiteral("IMG 1.jpg"), 1080, 1920),
         Media(Media::Kind::video, QStringLiteral("f0123/1.mp4"), QStringLiteral("f0123/1-poster.jpg"), std::nullopt,
               std::nullopt, std::nullopt)});
}

} // namespace

TEST(MomentFavoriteSnapshotTest, WritesSortedCompactJsonWithEscapedSlashes)
{
    const QByteArray expected = R"json({"authorName":"小明 \"Ming\"","createdAt":1765960000123,)json"
                                R"json("link":{"title":"标题","url":"https:\/\/example.com\/p?q=1"},)json"
                                R"json("media":[{"height":1920,"kind":"image","name":"IMG 1.jpg",)json"
                                R"json("relativePath":"f0123\/0.jpg","width":1080},)json"
                                R"json({"kind":"video","posterRelativePath":"f0123\/1-poster.jpg",)json"
                                R"json("relativePath":"f0123\/1.mp4"}],)json"
                                R"json("text":"路径 a\/b\\c\n\t\u0001end","version":1})json";
    EXPECT_EQ(fullSnapshot().toJson(), expected);
    EXPECT_EQ(MomentFavoriteSnapshot::fromJson(expected), fullSnapshot());

    // Empty text, an empty media list and a zero time are still written, because the reader
    // requires those members. The version is not passed in: the constructor sets it to 1.
    const MomentFavoriteSnapshot bare(QStringLiteral("A"), 0, QString(), std::nullopt, {});
    EXPECT_EQ(bare.toJson(), QByteArray(R"({"authorName":"A","createdAt":0,"media":[],"text":"","version":1})"));
    EXPECT_EQ(bare.version(), 1);
}

TEST(MomentFavoriteSnapshotTest, ReadsAnyKeyOrderAndSpacingAndTreatsNullAsAbsent)
{
    // A higher version is accepted and kept as read, not reset to 1. Unknown members are skipped
    // both at the top level and inside a media item.
    const QByteArray json = R"({ "version": 2, "media": [ {"relativePath":"x/y.png", "kind":"image", "width": null,
        "extra": true} ], "text": "t", "link": null, "createdAt": 5, "authorName": "B", "unknown": [1] })";
    const auto snapshot = MomentFavoriteSnapshot::fromJson(json);
    EXPECT_EQ(snapshot.version(), 2);
    EXPECT_FALSE(snapshot.link().has_value());
    // ASSERT stops the test here, since the lines below index the first element.
    ASSERT_EQ(snapshot.media().size(), 1);
    EXPECT_EQ(snapshot.media()[0], Media(Media::Kind::image, QStringLiteral("x/y.png"), std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt));
    // Neither the null width nor the unknown member comes back when the item is written again.
    EXPECT_EQ(snapshot.media()[0].toJson(), QByteArray(R"({"kind":"image","relativePath":"x\/y.png"})"));
}

TEST(MomentFavoriteSnapshotTest, RejectsManifestsThatBreakTheFormat)
{
    // The objects each break one rule, and the last two inputs are an array and truncated JSON.
    // Kinds are case-sensitive, so "Image" fails like the unknown "audio". An optional member may
    // be missing or null but not of the wrong type, hence the width given as "1" fails. A link
    // needs a url that is neither empty nor invalid, such as one with a space in its host.
    const char* const cases[] = {
        R"({"version":1,"authorName":"A","createdAt":0,"text":""})",                             // no media
        R"({"version":1,"authorName":"A","createdAt":1.5,"text":"","media":[]})",                 // fractional time
        R"({"version":1,"authorName":"A","createdAt":1e30,"text":"","media":[]})",                // beyond 64 bits
        R"({"version":1,"authorName":"A","createdAt":"0","text":"","media":[]})",                 // time as text
        R"({"version":1,"authorName":null,"createdAt":0,"text":"","media":[]})",                  // required null
        R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[{"kind":"Image","relativePath":"a"}]})",
        R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[{"kind":"audio","relativePath":"a"}]})",
        R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[{"kind":"image"}]})",
        R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[{"kind":"image","relativePath":"a","width":"1"}]})",
        R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[],"link":{"title":"t"}})",
        R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[],"link":{"url":"http://a b"}})",
        R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[],"link":{"url":""}})",
        R"([1])",
        R"({"version":1,)",
    };
    for (const char* json : cases)
        EXPECT_THROW(MomentFavoriteSnapshot::fromJson(QByteArray(json)), MomentFavoriteSnapshot::DecodingError) << json;
}

TEST(MomentFavoriteSnapshotTest, DecodingErrorsNameTheMember)
{
    // The messages name only the innermost member, without a path: a link lacking its url reports
    // "url", not "link". A list element of the wrong type is reported under the list's name, so
    // [3] gives "not an object: media".
    const std::pair<const char*, const char*> cases[] = {
        {R"({"version":1,"authorName":"A","createdAt":0,"text":""})", "missing or not an array: media"},
        {R"({"version":1,"authorName":"A","createdAt":1.5,"text":"","media":[]})", "missing or not a 64-bit integer: createdAt"},
        {R"({"version":1,"authorName":null,"createdAt":0,"text":"","media":[]})", "missing or not a string: authorName"},
        {R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[3]})", "not an object: media"},
        {R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[],"link":"x"})", "not an object: link"},
        {R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[],"link":{"title":"t"}})", "missing or not a string: url"},
        {R"({"version":1,"authorName":"A","createdAt":0,"text":"","media":[{"kind":"audio","relativePath":"a"}]})", "unknown media kind"},
        {R"([1])", "the top level is not an object"},
    };
    for (const auto& [json, expected] : cases) {
        // A plain try block instead of EXPECT_THROW, because the text of the caught error is
        // checked too.
        try {
            MomentFavoriteSnapshot::fromJson(QByteArray(json));
            // Reached only when decoding did not throw. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "decoded: " << json;
        } catch (const MomentFavoriteSnapshot::DecodingError& error) {
            EXPECT_EQ(error.description(), QString::fromLatin1(expected)) << json;
        }
    }
    try {
        MomentFavoriteSnapshot::fromJson(QByteArray(R"({"version":1,)"));
        ADD_FAILURE() << "decoded broken JSON";
    } catch (const MomentFavoriteSnapshot::DecodingError& error) {
        // Only the prefix is pinned; whatever follows it is left open.
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("not JSON: "))) << error.description().toStdString();
    }
}

TEST(MomentFavoriteSnapshotTest, MediaOrderMattersForEquality)
{
    const auto snapshot = fullSnapshot();
    // Reverse iterators copy the same two items in the opposite order, so the lists differ in
    // nothing but order.
    const QList<Media> reversed(snapshot.media().crbegin(), snapshot.media().crend());
    // Both snapshots come from the same constructor and thus share a version, which leaves the
    // media order as the only possible difference.
    const MomentFavoriteSnapshot other(snapshot.authorName(), snapshot.createdAt(), snapshot.text(), snapshot.link(),
                                       reversed);
    EXPECT_NE(snapshot, other);
}
