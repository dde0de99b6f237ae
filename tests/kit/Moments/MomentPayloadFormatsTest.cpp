/*
 * Pins down the JSON forms and limits of what moments exchange: posts, link cards, likes,
 * comments, epoch keys and key requests. The payloads are encoded, decoded and validated directly,
 * and compared byte for byte where the exact form counts. The kind of error matters as much as the
 * refusal: JSON of the wrong shape raises MalformedError, a forbidden mix of media MediaError, and
 * a bad link card ValidationError.
 */
#include "TessarinKit/Moments/MomentCommentPayload.h"
#include "TessarinKit/Moments/MomentKeyRequest.h"
#include "TessarinKit/Moments/MomentLikePayload.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentsKeyPayload.h"
#include "TessarinKit/Payload/PayloadJson.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// Attachments made here differ only in blobId, which is how the tests tell them apart.
MessagePayload::Attachment blob(const QString& id)
{
    MessagePayload::Attachment attachment;
    attachment.blobId = id;
    attachment.key = QStringLiteral("k");
    attachment.noncePrefix = QStringLiteral("n");
    attachment.sha256 = QStringLiteral("s");
    attachment.size = 3;
    attachment.chunkSize = 1048576;
    attachment.chunks = 1;
    return attachment;
}

using LinkKind = MomentLinkPayload::ValidationError::Kind;

// Gives std::nullopt for a valid card; the cleaned copy that validated() returns is not needed
// here.
std::optional<LinkKind> linkFailure(const MomentLinkPayload& card)
{
    try {
        card.validated();
        return std::nullopt;
    } catch (const MomentLinkPayload::ValidationError& error) {
        return error.kind();
    }
}

MomentLinkPayload link(const QString& url)
{
    return MomentLinkPayload{url, std::nullopt, std::nullopt, std::nullopt};
}

TEST(MomentPostPayloadTest, MediaRuleAndEncoding)
{
    MomentPostPayload nine;
    nine.images = QList<MessagePayload::Attachment>(9, blob(QStringLiteral("a")));
    // Nine images are the most allowed. The tenth is refused already when encoding, so such a post
    // cannot be written out.
    EXPECT_NO_THROW(MomentPostPayload::decode(nine.encoded()));
    MomentPostPayload ten = nine;
    ten.images->append(blob(QStringLiteral("b")));
    EXPECT_THROW(ten.encoded(), MomentPostPayload::MediaError);
    EXPECT_EQ(MomentPostPayload::MediaError().description(),
              QString::fromUtf8("最多选择 9 张图片或 1 个视频，视频封面需与视频一起发布。"));

    struct Case {
        const char* json;
        bool valid;
    };
    // An empty image list beside a video does no harm, but one image does, and a poster needs its
    // video. A post with nothing in it is valid, and a null text is accepted like a missing one.
    const Case cases[] = {
        {R"({"video":{"blobId":"v","key":"k","noncePrefix":"n","sha256":"s","size":1,"chunkSize":1,"chunks":1},"images":[]})", true},
        {R"({"video":{"blobId":"v","key":"k","noncePrefix":"n","sha256":"s","size":1,"chunkSize":1,"chunks":1},"images":[{"blobId":"i","key":"k","noncePrefix":"n","sha256":"s","size":1,"chunkSize":1,"chunks":1}]})", false},
        {R"({"videoPoster":{"blobId":"p","key":"k","noncePrefix":"n","sha256":"s","size":1,"chunkSize":1,"chunks":1}})", false},
        {R"({})", true},
        {R"({"text":null,"place":"x"})", true},
    };
    for (const Case& c : cases) {
        bool ok = true;
        try {
            // Only MediaError is caught, so the descriptors above need all their fields; a
            // MalformedError would fail the test.
            MomentPostPayload::decode(QByteArray(c.json));
        } catch (const MomentPostPayload::MediaError&) {
            ok = false;
        }
        EXPECT_EQ(ok, c.valid) << c.json;
    }
    EXPECT_THROW(MomentPostPayload::decode(QByteArray(R"({"text":5})")), payloadjson::MalformedError);
    EXPECT_THROW(MomentPostPayload::decode(QByteArray("[]")), payloadjson::MalformedError);

    MomentPostPayload simple;
    simple.text = QStringLiteral("hi");
    simple.place = QStringLiteral("x");
    // Keys come out in alphabetical order, not in the order they were set, and unset fields are
    // left out instead of written as null.
    EXPECT_EQ(simple.encoded(), QByteArray(R"({"place":"x","text":"hi"})"));
    EXPECT_EQ(MomentPostPayload().encoded(), QByteArray("{}"));

    MomentPostPayload video;
    video.video = blob(QStringLiteral("v"));
    video.videoPoster = blob(QStringLiteral("p"));
    // The poster is not media of its own, but it is a blob, listed after its video.
    ASSERT_EQ(video.mediaAttachments().size(), 1);
    EXPECT_EQ(video.blobAttachments().size(), 2);
    EXPECT_EQ(video.blobAttachments()[1].blobId, QStringLiteral("p"));
    // Keys are sorted inside the descriptors and the card too; the decoded card is normalised.
    video.link = MomentLinkPayload{QStringLiteral("https://a.example/x"), QStringLiteral("  "), std::nullopt, std::nullopt};
    // The blank title is replaced by the host, a.example, and slashes in the address are written
    // as \/.
    const QByteArray encoded = video.encoded();
    EXPECT_TRUE(encoded.startsWith(R"({"link":{"title":"a.example","url":"https:\/\/a.example\/x"},"video":{"blobId":"v",)"))
        << encoded.toStdString();
    EXPECT_EQ(MomentPostPayload::decode(encoded).link->title, QStringLiteral("a.example"));
    EXPECT_THROW(MomentPostPayload::decode(QByteArray(R"({"link":{"url":"ftp://a.example"}})")),
                 MomentLinkPayload::ValidationError);
}

TEST(MomentLinkPayloadTest, AddressesAndLimits)
{
    // The scheme may be in any case and white space around the address is ignored. It must be http
    // or https with a host and no user part, not even an empty one before the @.
    const struct {
        const char* url;
        std::optional<LinkKind> failure;
    } cases[] = {
        {"HTTPS://Example.org/a", std::nullopt},
        {" \n http://example.org \t", std::nullopt},
        {"ftp://example.org", LinkKind::invalidURL},
        {"mailto:a@example.org", LinkKind::invalidURL},
        {"example.org", LinkKind::invalidURL},
        {"https://user@example.org", LinkKind::invalidURL},
        {"https://user:pw@example.org", LinkKind::invalidURL},
        {"https://@example.org", LinkKind::invalidURL},
        {"https:///path", LinkKind::invalidURL},
        {"", LinkKind::invalidURL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkFailure(link(QString::fromUtf8(c.url))), c.failure) << c.url;

    const QString prefix = QStringLiteral("https://example.org/");
    // The prefix has 20 characters, so 8172 more make exactly 8192, which passes; one more is too
    // long.
    EXPECT_EQ(linkFailure(link(prefix + QString(8192 - prefix.size(), QLatin1Char('a')))), std::nullopt);
    EXPECT_EQ(linkFailure(link(prefix + QString(8193 - prefix.size(), QLatin1Char('a')))), LinkKind::textTooLong);
    // Trimmed, this would be empty and an invalid address. The length is therefore checked first,
    // on the text as given.
    EXPECT_EQ(linkFailure(link(QString(8193, QLatin1Char(' ')))), LinkKind::textTooLong);

    MomentLinkPayload card = link(QStringLiteral("https://example.org"));
    // 512 characters of three bytes each in UTF-8, so the limit does not count bytes.
    card.title = QString(512, QChar(0x4E2D));
    EXPECT_EQ(linkFailure(card), std::nullopt);
    card.title = QString(513, QLatin1Char('a'));
    EXPECT_EQ(linkFailure(card), LinkKind::textTooLong);
    // Each thumb with its skin tone is two code points and four UTF-16 units, 2048 units in all.
    // It passes, so the limit counts characters as a reader sees them.
    card.title = QString::fromUtf8("👍🏽").repeated(512);
    EXPECT_EQ(linkFailure(card), std::nullopt);
    card.title = QStringLiteral("  a  b \n");
    card.summary = QStringLiteral(" kept ");
    // Returns a cleaned copy. The title loses the space around it but keeps its double space
    // inside; the summary is left as it was.
    const MomentLinkPayload valid = card.validated();
    EXPECT_EQ(valid.title, QStringLiteral("a  b"));
    EXPECT_EQ(valid.summary, QStringLiteral(" kept "));
    EXPECT_FALSE(valid.imageURL.has_value());
    card.summary = QString(4097, QLatin1Char('s'));
    EXPECT_EQ(linkFailure(card), LinkKind::textTooLong);
    // Cleared first, since the long summary alone would make the card fail. The image address has
    // to meet a scheme rule too.
    card.summary.reset();
    card.imageURL = QStringLiteral("javascript:alert(1)");
    EXPECT_EQ(linkFailure(card), LinkKind::invalidURL);
}

TEST(MomentLikePayloadTest, OnlyTheThreeBodies)
{
    // Compared as bytes, not as JSON: a line break or a space inside is enough to be refused,
    // though the meaning is the same.
    for (const char* body : {"1", "{}", R"({"t":"like"})"})
        EXPECT_TRUE(MomentLikePayload::isValid(QByteArray(body))) << body;
    for (const char* body : {"", "1\n", "{ }", R"({"t": "like"})", "0"})
        EXPECT_FALSE(MomentLikePayload::isValid(QByteArray(body))) << body;
    EXPECT_EQ(MomentCommentPayload::decode(MomentCommentPayload{QStringLiteral("a/b")}.encoded()).text,
              QStringLiteral("a/b"));
    EXPECT_THROW(MomentCommentPayload::decode(QByteArray(R"({"txt":"x"})")), payloadjson::MalformedError);
}

TEST(MomentsKeyPayloadTest, RoundTripAndRange)
{
    MomentsKeyPayload payload{7, QStringLiteral("a2V5"), 100, std::nullopt};
    EXPECT_EQ(MomentsKeyPayload::decode(payload.encoded()), payload);
    payload.previous = QList<MomentsKeyPayload::Historical>{{6, QStringLiteral("b2xk"), 50}};
    EXPECT_EQ(MomentsKeyPayload::decode(payload.encoded()), payload);
    // 4294967296 is 2^32, one more than an unsigned 32-bit epoch can hold. The next body lacks
    // validFrom, which is required.
    EXPECT_THROW(MomentsKeyPayload::decode(QByteArray(R"({"epochId":4294967296,"mek":"a","validFrom":1})")),
                 payloadjson::MalformedError);
    EXPECT_THROW(MomentsKeyPayload::decode(QByteArray(R"({"epochId":1,"mek":"a"})")), payloadjson::MalformedError);
}

TEST(MomentKeyRequestTest, Validity)
{
    const QString id = QString(32, QLatin1Char('a'));
    // 4294967295 is the highest epoch allowed, and the ids have 32 characters.
    MomentKeyRequest request{id, id, 4294967295, id, std::nullopt};
    EXPECT_TRUE(request.isValid());
    EXPECT_EQ(MomentKeyRequest::decode(request.encoded()), request);
    // The key is left out altogether, not written as null.
    EXPECT_FALSE(request.encoded().contains("mek"));
    request.epochId = 4294967296;
    EXPECT_FALSE(request.isValid());
    request.epochId = -1;
    EXPECT_FALSE(request.isValid());
    // Puts the epoch back in range, so that the id of 31 characters is what gets refused.
    request.epochId = 0;
    request.postId = QString(31, QLatin1Char('a'));
    EXPECT_FALSE(request.isValid());
}

} // namespace
} // namespace tessarin
