// A timeline page read off its bytes must be the page the JSON reader reads, and anything off
// the plain shape must be left to the reader.
#include "TessarinCore/Json/JsonReader.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/API/TimelinePageScan.h"

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Gives the result the scan is measured against. It throws on a body the reader can't decode, so
// it is used only for pages that the scan accepted.
QList<MomentPostDTO> readerTimelinePage(const QByteArray& body)
{
    return JsonReader::document(body).objectArray<MomentPostDTO>(QStringLiteral("posts"), MomentPostDTO::fromJson);
}

// Puts the text between the array brackets unchanged, so callers can pass two posts joined by a
// comma, or a deliberately broken one.
QByteArray plainPage(const QByteArray& post)
{
    return R"({"posts":[)" + post + "]}";
}

const QByteArray kPlainPost =
    R"({"postId":"0a1b","authorUid":"ffee","epochId":7,"hdr":"aA==","ct":"Y3Q=","sig":"cw==","createdAt":1700000000000})";

} // namespace

TEST(TimelinePageScanTest, ReadsThePlainShapeAsTheReaderDoes)
{
    // Key order and white space between tokens are free, and negative numbers are read. The
    // largest integers have 18 digits; any number of that length fits in 64 signed bits, whose
    // limit has 19 digits, so reading one can't overflow.
    const std::pair<const char*, QByteArray> cases[] = {
        {"one post", plainPage(kPlainPost)},
        {"two posts", plainPage(kPlainPost + "," + kPlainPost)},
        {"no post", R"({"posts":[]})"},
        {"spaces between all tokens", " \r\n{ \"posts\" :\t[ { \"createdAt\" : -5 , \"sig\" : \"\" , \"ct\" : \"Yw==\" , "
                                      "\"hdr\" : \"aA==\" , \"epochId\" : 0 , \"authorUid\" : \"a b\" , \"postId\" : "
                                      "\"p\" } ] } \n"},
        {"largest integers read", plainPage(R"({"postId":"p","authorUid":"a","epochId":999999999999999999,"hdr":"","ct":"",)"
                                       R"("sig":"","createdAt":-999999999999999999})")},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        const std::optional<QList<MomentPostDTO>> scanned = scanTimelinePage(body);
        // An ASSERT, because the next line dereferences the result and must not run on an empty
        // one.
        ASSERT_TRUE(scanned);
        EXPECT_EQ(*scanned, readerTimelinePage(body));
    }
    // Compares with written-out values as well, which catches a mistake that the scan and the
    // reader might share.
    EXPECT_EQ(*scanTimelinePage(plainPage(kPlainPost)),
              (QList<MomentPostDTO>{{"0a1b", "ffee", 7, "aA==", "Y3Q=", "cw==", 1700000000000}}));
}

TEST(TimelinePageScanTest, LeavesEverythingElseToTheReader)
{
    // The six fields after postId, without braces or a leading comma, so a case can vary the start
    // of the post and keep the rest sound.
    const QByteArray fields = R"("authorUid":"a","epochId":1,"hdr":"","ct":"","sig":"","createdAt":2)";
    // The 19-digit number would still fit in 64 bits, but the scan stops at 18 digits and needs no
    // overflow check. A repeated key is declined, not settled by taking the first or last value.
    // Minus zero is legal JSON and declined all the same.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty body", ""},
        {"not an object", R"([])"},
        {"another key first", R"({"more":1,"posts":[]})"},
        {"another key after", R"({"posts":[],"more":1})"},
        {"posts not an array", R"({"posts":{}})"},
        {"a post not an object", R"({"posts":[1]})"},
        {"an unknown key", plainPage(R"({"postId":"p","extra":"x",)" + fields + "}")},
        {"a repeated key", plainPage(R"({"postId":"p","postId":"q",)" + fields + "}")},
        {"a missing key", plainPage(R"({"postId":"p","authorUid":"a","epochId":1,"hdr":"","ct":"","sig":""})")},
        {"an empty post", plainPage("{}")},
        {"null for a string", plainPage(R"({"postId":null,)" + fields + "}")},
        {"a number for a string", plainPage(R"({"postId":5,)" + fields + "}")},
        {"a string for a number", plainPage(R"({"postId":"p","authorUid":"a","epochId":"1","hdr":"","ct":"","sig":"","createdAt":2})")},
        {"an escape", plainPage(R"({"postId":"p\/q",)" + fields + "}")},
        {"a unicode escape", plainPage(R"({"postId":"\u0070",)" + fields + "}")},
        {"a byte past ASCII", plainPage("{\"postId\":\"\xe5\x8a\xa8\"," + fields + "}")},
        {"a control character", plainPage("{\"postId\":\"p\tq\"," + fields + "}")},
        {"a fraction", plainPage(R"({"postId":"p","authorUid":"a","epochId":1.0,"hdr":"","ct":"","sig":"","createdAt":2})")},
        {"an exponent", plainPage(R"({"postId":"p","authorUid":"a","epochId":1e2,"hdr":"","ct":"","sig":"","createdAt":2})")},
        {"19 digits", plainPage(R"({"postId":"p","authorUid":"a","epochId":1000000000000000000,"hdr":"","ct":"","sig":"","createdAt":2})")},
        {"a leading zero", plainPage(R"({"postId":"p","authorUid":"a","epochId":01,"hdr":"","ct":"","sig":"","createdAt":2})")},
        {"minus zero", plainPage(R"({"postId":"p","authorUid":"a","epochId":-0,"hdr":"","ct":"","sig":"","createdAt":2})")},
        {"a lone minus", plainPage(R"({"postId":"p","authorUid":"a","epochId":-,"hdr":"","ct":"","sig":"","createdAt":2})")},
        {"two numbers", plainPage(R"({"postId":"p","authorUid":"a","epochId":1 2,"hdr":"","ct":"","sig":"","createdAt":2})")},
        {"an unclosed string", R"({"posts":[{"postId":"p)"},
        {"cut short", plainPage(kPlainPost).chopped(1)},
        {"a trailing comma", plainPage(kPlainPost + ",")},
        {"text after the page", plainPage(kPlainPost) + "x"},
        {"a second page after it", plainPage(kPlainPost) + plainPage(kPlainPost)},
    };
    // The whole body has to be used up: a valid page followed by "x" or by a second page must not
    // count as a page.
    for (const auto& [name, body] : cases)
        EXPECT_FALSE(scanTimelinePage(body)) << name;
}
