// One page of the feed: fetched, each post verified against its author's pinned key, opened
// with the author's epoch key, validated and stored with its media rows. The posts whose keys
// were read with the page are checked ahead, by this thread and threads of the pool together;
// what reaches the store, the log and the key requests still follows the page's order, exactly
// as when checking one post at a time. While a walk down the feed checks and stores one page,
// the next is already asked for.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/Moments/MomentPageReadAhead.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentRows.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace tessarin {

namespace {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

struct ParsedPost {
    PostID postID;
    UserID authorID;
    QByteArray header;
    QByteArray sealed;
    QByteArray signature;
};

std::optional<ParsedPost> parse(const MomentPostDTO& dto)
{
    try {
        const auto fields = MomentRows::sealedFields(dto.hdr, dto.ct, dto.sig);
        if (!fields)
            return std::nullopt;
        return ParsedPost{PostID::fromHex(dto.postId), UserID::fromHex(dto.authorUid), (*fields)[0], (*fields)[1],
                          (*fields)[2]};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A verified post opened with its epoch key and its payload decoded; `failure` names the step
// that failed and why, empty when both passed.
struct OpenedPost {
    enum class Failure { None, Open, Decode };
    Failure failed = Failure::None;
    QString failure;
    QByteArray plaintext;
    MomentPostPayload content;
};

OpenedPost openAndDecode(const QByteArray& mek, const ParsedPost& post)
{
    OpenedPost opened;
    try {
        opened.plaintext = Moments::openPost(mek, post.postID, post.authorID, post.header, post.sealed);
    } catch (const std::exception& error) {
        return {OpenedPost::Failure::Open, errorText(error), {}, {}};
    }
    try {
        opened.content = MomentPostPayload::decode(opened.plaintext);
    } catch (const std::exception& error) {
        return {OpenedPost::Failure::Decode, errorText(error), {}, {}};
    }
    return opened;
}

// A post whose author's key, and perhaps its epoch key, came with the page's key read.
struct CheckJob {
    qsizetype index;
    ParsedPost post;
    crypto::Ed25519PublicKey authorKey;
    std::optional<QByteArray> mek;
};

// The signature check and, with an epoch key, the opening done ahead of the walk over the page.
struct CheckedPost {
    bool verified = false;
    std::optional<OpenedPost> opened;
};

CheckedPost checkAhead(const CheckJob& job)
{
    CheckedPost result;
    result.verified = Moments::verifyPost(job.authorKey, job.post.header, job.post.sealed, job.post.signature);
    if (result.verified && job.mek)
        result.opened = openAndDecode(*job.mek, job.post);
    return result;
}

// Checks shared by the session's thread and pool threads: each takes the next job until none is
// left, so a pool thread that starts late takes fewer or none. Whoever ends the last job makes
// `done` ready.
struct AheadChecks {
    explicit AheadChecks(std::vector<CheckJob> list) : jobs(std::move(list)), results(jobs.size())
    {
        all.start();
        done = all.future();
        if (jobs.empty())
            all.finish();
    }
    void work()
    {
        for (std::size_t job = next++; job < jobs.size(); job = next++) {
            try {
                results[job] = checkAhead(jobs[job]);
            } catch (...) {
                // Left unchecked: the walk over the page checks it in turn.
            }
            if (++ended == jobs.size())
                all.finish();
        }
    }

    const std::vector<CheckJob> jobs;
    std::vector<std::optional<CheckedPost>> results;
    std::atomic<std::size_t> next = 0;
    std::atomic<std::size_t> ended = 0;
    QPromise<void> all;
    QFuture<void> done;
};

// Fewer posts than this for each thread cost more to hand over than they save.
constexpr std::size_t postsPerThread = 4;

std::size_t poolHelpers(std::size_t jobs)
{
    const std::size_t threads = std::size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    return std::min(threads - 1, std::max<std::size_t>(jobs / postsPerThread, 1) - 1);
}

} // namespace

QCoro::Task<int> MomentsEngine::momentTimeline(qint64 before, qint64 limit, bool pruneDeleted, std::stop_token stop)
{
    QPointer<MomentsEngine> self(this);
    QList<MomentPostDTO> page;
    if (std::optional<QList<MomentPostDTO>> ahead = co_await m_pageAhead->take(before, limit, stop))
        page = std::move(*ahead);
    else
        page = co_await m_api.momentTimeline(before, limit, stop);
    if (!self)
        co_return 0;
    if (stop.stop_requested())
        throw OperationCancelled();
    // A full page past the first is a walk down the feed: its next page is asked for now and
    // arrives while this one is checked and stored. The first page alone (a refresh) asks for
    // nothing more.
    if (before >= 1 && limit >= 1 && page.size() >= limit)
        m_pageAhead->start(page.back().createdAt, limit);
    qCInfo(log::session).noquote() << QString::fromUtf8("朋友圈时间线 before=%1 返回 %2 条").arg(before).arg(page.size());
    int stored = 0;
    std::vector<MomentPostRecord> posts;
    std::vector<MomentAttachmentRecord> media;
    std::vector<std::optional<ParsedPost>> parsed;
    std::vector<std::pair<UserID, qint64>> authorEpochs;
    for (const MomentPostDTO& dto : page) {
        parsed.push_back(parse(dto));
        if (parsed.back())
            authorEpochs.emplace_back(parsed.back()->authorID, dto.epochId);
    }
    QHash<UserID, std::optional<crypto::Ed25519PublicKey>> authorKeys;
    // A failure part way (a key lookup) keeps the posts opened before it.
    std::exception_ptr failure;
    try {
        // The page's contacts and epoch keys in one read rather than one read each.
        MomentPageKeys held = m_store.fetchMomentPageKeys(authorEpochs);
        std::vector<std::optional<CheckedPost>> checked(std::size_t(page.size()));
        {
            std::vector<CheckJob> jobs;
            for (qsizetype index = 0; index < page.size(); ++index) {
                const std::optional<ParsedPost>& post = parsed[std::size_t(index)];
                if (!post)
                    continue;
                const auto contact = held.contacts.find(post->authorID);
                if (contact == held.contacts.end())
                    continue;
                const std::optional<crypto::Ed25519PublicKey> key = signingKey(contact->second);
                if (!key)
                    continue;
                const auto epochKey = held.epochKeys.find({post->authorID, page[index].epochId});
                jobs.push_back({index, *post, *key,
                                epochKey != held.epochKeys.end() ? std::optional(epochKey->second.mek) : std::nullopt});
            }
            auto ahead = std::make_shared<AheadChecks>(std::move(jobs));
            for (std::size_t helper = poolHelpers(ahead->jobs.size()); helper > 0; --helper)
                QThreadPool::globalInstance()->start([ahead] { ahead->work(); });
            ahead->work();
            co_await ahead->done;
            if (!self)
                co_return stored;
            for (std::size_t job = 0; job < ahead->jobs.size(); ++job)
                checked[std::size_t(ahead->jobs[job].index)] = std::move(ahead->results[job]);
        }
        for (qsizetype index = 0; index < page.size(); ++index) {
            const MomentPostDTO& dto = page[index];
            const std::optional<ParsedPost>& post = parsed[std::size_t(index)];
            if (!post)
                continue;
            // A page holds several posts of one author: each key is looked up once per page.
            if (!authorKeys.contains(post->authorID)) {
                std::optional<crypto::Ed25519PublicKey> found;
                if (const auto contact = held.contacts.find(post->authorID); contact != held.contacts.end())
                    found = signingKey(contact->second);
                else
                    found = co_await signingKey(post->authorID);
                if (!self)
                    co_return stored;
                authorKeys.insert(post->authorID, found);
            }
            const std::optional<crypto::Ed25519PublicKey> authorKey = authorKeys.value(post->authorID);
            std::optional<CheckedPost>& ahead = checked[std::size_t(index)];
            const bool verified = ahead ? ahead->verified
                                        : authorKey && Moments::verifyPost(*authorKey, post->header, post->sealed,
                                                                          post->signature);
            if (!verified) {
                qCCritical(log::session).noquote() << QString::fromUtf8("动态 %1 验签失败，已丢弃").arg(post->postID.shortHex());
                continue;
            }
            const std::pair<UserID, qint64> epoch{post->authorID, dto.epochId};
            // A key missing from the page's read may have come in since.
            if (!held.epochKeys.contains(epoch)) {
                if (std::optional<MomentEpochKeyRecord> key = m_store.fetchMomentEpochKey(post->authorID, dto.epochId))
                    held.epochKeys.emplace(epoch, std::move(*key));
            }
            const auto heldKey = held.epochKeys.find(epoch);
            const std::optional<MomentEpochKeyRecord> key =
                heldKey != held.epochKeys.end() ? std::optional<MomentEpochKeyRecord>(heldKey->second) : std::nullopt;
            if (!key) {
                co_await requestMomentKey(post->authorID, dto.epochId, post->postID);
                if (!self)
                    co_return stored;
                qCInfo(log::session).noquote() << QString::fromUtf8("动态 %1 缺作者 %2 的纪元 %3 密钥，跳过")
                                                      .arg(post->postID.shortHex(), post->authorID.shortHex())
                                                      .arg(dto.epochId);
                continue;
            }
            const OpenedPost opened =
                ahead && ahead->opened ? std::move(*ahead->opened) : openAndDecode(key->mek, *post);
            if (opened.failed == OpenedPost::Failure::Open) {
                qCCritical(log::session).noquote()
                    << QString::fromUtf8("动态 %1 解密失败：%2").arg(post->postID.shortHex(), opened.failure);
                continue;
            }
            if (opened.failed == OpenedPost::Failure::Decode) {
                qCCritical(log::session).noquote()
                    << QString::fromUtf8("动态 %1 载荷解析失败：%2").arg(post->postID.shortHex(), opened.failure);
                continue;
            }
            posts.push_back({post->postID, post->authorID, dto.epochId, dto.createdAt, opened.content.text,
                             opened.plaintext, true, now()});
            for (const MomentAttachmentRecord& row : MomentRows::mediaRows(opened.content, post->postID))
                media.push_back(row);
            ++stored;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // One transaction for the page rather than one per post and medium.
    m_store.saveMomentPostPage(posts, media);
    if (failure)
        std::rethrow_exception(failure);
    if (pruneDeleted)
        co_await pruneDeletedMomentPosts();
    co_return stored;
}

} // namespace tessarin
