/*
 * Builds pages of posts that are really sealed and signed, and looks at what the page checks
 * report for them. Feed makes the posts and the keys that go with them, parsed() gives the second
 * form of the page that the checks take, and checked() runs them to their end. The tests cover
 * which posts get a job, what a result says, how one page's checks wait for another's, what a stop
 * request leaves behind, and when results worked out earlier still hold for a page and its keys.
 */
#include "TessarinKit/Moments/MomentPageChecks.h"

#include "Platform/Crypto/SecureRandom.h"
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinCore/Identifiers/Base64.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessarin {
namespace {

// Posts of one author sealed with the author's epoch keys, and the keys a page read gives.
struct Feed {
    crypto::Ed25519PrivateKey author = crypto::Ed25519PrivateKey::generate();
    UserID authorID = UserID::random();
    QByteArray mek = crypto::randomBytes(32);

    // Makes a post with a new random id. The same header bytes go into the sealing, the signature
    // and the DTO, so a part taken from another post no longer fits. The epoch only labels the
    // post: mek seals it whatever the number, so a post of epoch 1 has a good signature but finds
    // no key in keys().
    MomentPostDTO post(const QString& text, qint64 epoch = 0) const
    {
        Moments::PostHeader header;
        header.postID = PostID::random();
        header.authorUID = authorID;
        header.epochID = std::uint32_t(epoch);
        header.createdAt = 1700000000000;
        MomentPostPayload payload;
        payload.text = text;
        const QByteArray headerBytes = header.encode();
        const QByteArray sealed = Moments::sealPost(mek, header.postID, authorID, headerBytes, payload.encoded());
        const QByteArray signature = Moments::signPost(author, headerBytes, sealed);
        return {header.postID.hex(), authorID.hex(), epoch, base64::encode(headerBytes), base64::encode(sealed),
                base64::encode(signature), header.createdAt};
    }
    MomentPageKeys keys() const
    {
        MomentPageKeys held;
        ContactRecord contact;
        contact.userID = authorID;
        contact.ikSigPub = author.publicKey().raw();
        held.contacts.emplace(authorID, contact);
        // Only epoch 0 is held, and the record repeats the author and epoch of its map key.
        held.epochKeys.emplace(std::pair{authorID, qint64(0)}, MomentEpochKeyRecord{authorID, 0, mek, 0, 0});
        return held;
    }
};

// Keeps one entry for each DTO, in order, so a position names the same post in both lists given to
// the checks. A post that cannot be parsed keeps its place as an empty optional.
std::vector<std::optional<ParsedMomentPost>> parsed(const QList<MomentPostDTO>& page)
{
    std::vector<std::optional<ParsedMomentPost>> posts;
    for (const MomentPostDTO& dto : page)
        posts.push_back(parseMomentPost(dto));
    return posts;
}

// Waits for done before returning, so the callers can read the results straight away.
std::shared_ptr<MomentPageChecks> checked(const QList<MomentPostDTO>& page, const MomentPageKeys& keys)
{
    auto checks = std::make_shared<MomentPageChecks>(parsed(page), page, keys);
    MomentPageChecks::run(checks);
    checks->done.waitForFinished();
    return checks;
}

TEST(MomentPageChecksTest, ChecksEachPostWhoseAuthorsKeyCameWithThePage)
{
    const Feed feed;
    MomentPostDTO forged = feed.post(QStringLiteral("b"));
    // The signature is by the right author but over another post, so it is the signed content that
    // fails to match, not the key.
    forged.sig = feed.post(QStringLiteral("other")).sig;
    // A second Feed has its own author and keys, so the keys of feed hold no contact for this
    // post.
    MomentPostDTO stranger = Feed().post(QStringLiteral("d"));
    MomentPostDTO malformed = feed.post(QStringLiteral("e"));
    malformed.ct = QStringLiteral("not base64!");
    const QList<MomentPostDTO> page{feed.post(QStringLiteral("a")), forged, feed.post(QStringLiteral("c"), 1),
                                    stranger, malformed};

    const auto checks = checked(page, feed.keys());

    // The stranger's key and the malformed post are left to the walk over the page.
    ASSERT_EQ(checks->jobs().size(), 3u);
    // The two posts without a job come last on the page, so job number and page position are the
    // same here.
    EXPECT_EQ(checks->jobs()[0].index, 0);
    EXPECT_EQ(checks->jobs()[1].index, 1);
    EXPECT_EQ(checks->jobs()[2].index, 2);
    const std::optional<MomentPageChecks::Result>& good = checks->result(0);
    ASSERT_TRUE(good && good->verified && good->opened);
    EXPECT_EQ(good->opened->failed, OpenedMomentPost::Failure::None);
    EXPECT_EQ(good->opened->content.text, QStringLiteral("a"));
    const std::optional<MomentPageChecks::Result>& bad = checks->result(1);
    // A failed signature is still a result, with verified false; an empty optional would mean that
    // the post was not checked.
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->verified);
    EXPECT_FALSE(bad->opened);
    // Epoch 1's key is not held: verified, not opened.
    const std::optional<MomentPageChecks::Result>& keyless = checks->result(2);
    ASSERT_TRUE(keyless && keyless->verified);
    EXPECT_FALSE(keyless->opened);
}

TEST(MomentPageChecksTest, ChecksStartedAfterOthersBeginOnlyOnceThoseAreDone)
{
    const Feed feed;
    const QList<MomentPostDTO> first{feed.post(QStringLiteral("a")), feed.post(QStringLiteral("b"))};
    const QList<MomentPostDTO> second{feed.post(QStringLiteral("c")), feed.post(QStringLiteral("d"))};
    const auto before = std::make_shared<MomentPageChecks>(parsed(first), first, feed.keys());
    const auto after = std::make_shared<MomentPageChecks>(parsed(second), second, feed.keys());

    // Hands over the second page with the first as the one to wait for, though nobody has begun
    // the first.
    MomentPageChecks::startInPool(after, before);
    // Nothing works on the first page yet, so nothing works on the second.
    EXPECT_FALSE(after->done.isFinished());
    EXPECT_FALSE(after->result(0).has_value());

    // Does the first page's jobs, which is what lets the second begin. If finishing them did not
    // set it off, the wait below would not end.
    before->work();
    after->done.waitForFinished();
    const QString texts[] = {QStringLiteral("c"), QStringLiteral("d")};
    for (std::size_t job = 0; job < 2; ++job) {
        ASSERT_TRUE(after->result(job) && after->result(job)->opened);
        EXPECT_EQ(after->result(job)->opened->content.text, texts[job]);
    }
    // Started after checks already done: at once.
    const auto late = std::make_shared<MomentPageChecks>(parsed(second), second, feed.keys());
    // This time before has finished already, so there is no later moment at which it could set off
    // the waiting page.
    MomentPageChecks::startInPool(late, before);
    late->done.waitForFinished();
    EXPECT_TRUE(late->result(1) && late->result(1)->verified);
}

TEST(MomentPageChecksTest, StoppedChecksLeaveTheirPostsToTheWalkAndStillEnd)
{
    const Feed feed;
    const QList<MomentPostDTO> page{feed.post(QStringLiteral("a")), feed.post(QStringLiteral("b"))};
    std::stop_source stop;
    stop.request_stop();
    const auto checks = std::make_shared<MomentPageChecks>(parsed(page), page, feed.keys(), stop.get_token());
    MomentPageChecks::run(checks);
    // done has to finish even though no job gives a result; otherwise whoever waits for a stopped
    // page would hang.
    checks->done.waitForFinished();
    EXPECT_FALSE(checks->result(0).has_value());
    EXPECT_FALSE(checks->result(1).has_value());
}

// One change to the keys or the page after checks have run, and whether their results may still be
// used. The name becomes part of the test's name, so it must be unique and hold no spaces.
struct SameKeysCase {
    const char* name;
    std::function<void(MomentPageKeys&, QList<MomentPostDTO>&)> change;
    bool stands;
};

class MomentPageChecksSameKeysTest : public testing::TestWithParam<SameKeysCase> {};

TEST_P(MomentPageChecksSameKeysTest, ResultsStandOnlyForTheSamePostsAndKeys)
{
    const Feed feed;
    const QList<MomentPostDTO> page{feed.post(QStringLiteral("a")), feed.post(QStringLiteral("b"))};
    const auto ahead = checked(page, feed.keys());

    // A second call gives equal keys, as feed does not change; that is why the case with no change
    // can expect true.
    MomentPageKeys keys = feed.keys();
    QList<MomentPostDTO> now = page;
    GetParam().change(keys, now);
    // These checks are never run: the comparison rests on the posts and keys they were given, not
    // on results.
    const MomentPageChecks again(parsed(now), now, keys);
    EXPECT_EQ(again.checksTheSameAs(*ahead), GetParam().stands);
}

// Each case after the first changes one input and expects the old results to be dropped. A key
// that has gone counts just like one that was replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, MomentPageChecksSameKeysTest,
    testing::Values(
        SameKeysCase{"Unchanged", [](MomentPageKeys&, QList<MomentPostDTO>&) {}, true},
        SameKeysCase{"AnotherSigningKeyPinned",
                     [](MomentPageKeys& keys, QList<MomentPostDTO>&) {
                         keys.contacts.begin()->second.ikSigPub =
                             crypto::Ed25519PrivateKey::generate().publicKey().raw();
                     },
                     false},
        SameKeysCase{"AnotherEpochKey",
                     [](MomentPageKeys& keys, QList<MomentPostDTO>&) {
                         // Author and epoch stay the same, so the key's bytes have to be compared,
                         // not just its presence.
                         keys.epochKeys.begin()->second.mek = crypto::randomBytes(32);
                     },
                     false},
        SameKeysCase{"EpochKeyGone", [](MomentPageKeys& keys, QList<MomentPostDTO>&) { keys.epochKeys.clear(); },
                     false},
        SameKeysCase{"AuthorNoLongerAContact",
                     [](MomentPageKeys& keys, QList<MomentPostDTO>&) { keys.contacts.clear(); }, false},
        SameKeysCase{"AnotherPage", [](MomentPageKeys&, QList<MomentPostDTO>& page) { page.removeFirst(); }, false},
        SameKeysCase{"AnotherSignature",
                     [](MomentPageKeys&, QList<MomentPostDTO>& page) { page[1].sig = page[0].sig; }, false}),
    [](const testing::TestParamInfo<SameKeysCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessarin
