// One page of the feed: fetched, each post verified against its author's pinned key, opened
// with the author's epoch key, validated and stored with its media rows. The posts whose keys
// were read with the page are checked ahead, by this thread and threads of the pool together;
// what reaches the store, the log and the key requests still follows the page's order, exactly
// as when checking one post at a time. While a walk down the feed checks and stores one page,
// the next is already asked for; with a thread to spare the one after it too, and each is
// checked on the pool as it arrives, one page at a time, while this thread commits.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/Moments/MomentPageChecks.h"
#include "TessarinKit/Moments/MomentPageReadAhead.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentRows.h"
#include "TessarinKit/Moments/PostedResume.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <utility>

namespace tessarin {

namespace {

std::vector<std::optional<ParsedMomentPost>> parsePage(const QList<MomentPostDTO>& page)
{
    std::vector<std::optional<ParsedMomentPost>> parsed;
    parsed.reserve(std::size_t(page.size()));
    for (const MomentPostDTO& dto : page)
        parsed.push_back(parseMomentPost(dto));
    return parsed;
}

std::vector<std::pair<UserID, qint64>> authorEpochs(const std::vector<std::optional<ParsedMomentPost>>& parsed,
                                                    const QList<MomentPostDTO>& page)
{
    std::vector<std::pair<UserID, qint64>> pairs;
    for (qsizetype index = 0; index < page.size(); ++index) {
        if (const std::optional<ParsedMomentPost>& post = parsed[std::size_t(index)])
            pairs.emplace_back(post->authorID, page[index].epochId);
    }
    return pairs;
}

} // namespace

bool MomentsEngine::spareThread()
{
    return QThreadPool::globalInstance()->maxThreadCount() >= 2;
}

QCoro::Task<FetchedMomentPage> MomentsEngine::fetchPageAhead(qint64 before, qint64 limit, std::stop_token stop)
{
    QPointer<MomentsEngine> self(this);
    FetchedMomentPage page;
    page.posts = co_await m_api.momentTimeline(before, limit, stop);
    if (!self || stop.stop_requested() || !spareThread())
        co_return page;
    // Checked on the pool as it arrives, while this thread commits the page before it; stopped
    // with the page. The walk takes these results only while the keys they were made with stand.
    try {
        page.parsed = parsePage(page.posts);
        page.keys = m_store.fetchMomentPageKeys(authorEpochs(page.parsed, page.posts));
        page.checks = std::make_shared<MomentPageChecks>(page.parsed, page.posts, *page.keys, stop);
        // One page at a time, so that the pool leaves this thread its core.
        MomentPageChecks::startInPool(page.checks, m_lastChecksAhead.lock());
        m_lastChecksAhead = page.checks;
    } catch (const std::exception&) {
        // The walk checks the page itself.
        page.keys.reset();
        page.checks.reset();
    }
    co_return page;
}

QCoro::Task<int> MomentsEngine::momentTimeline(qint64 before, qint64 limit, bool pruneDeleted, std::stop_token stop)
{
    QPointer<MomentsEngine> self(this);
    QList<MomentPostDTO> page;
    std::vector<std::optional<ParsedMomentPost>> parsedAhead;
    std::optional<MomentPageKeys> keysAhead;
    std::shared_ptr<MomentPageChecks> checkedAhead;
    if (std::optional<FetchedMomentPage> ahead = co_await m_pageAhead->take(before, limit, stop)) {
        page = std::move(ahead->posts);
        parsedAhead = std::move(ahead->parsed);
        keysAhead = std::move(ahead->keys);
        checkedAhead = std::move(ahead->checks);
    } else {
        page = co_await m_api.momentTimeline(before, limit, stop);
    }
    if (!self)
        co_return 0;
    if (stop.stop_requested())
        throw OperationCancelled();
    // A full page past the first is a walk down the feed: its next page is asked for now, unless
    // it is on its way already, and arrives while this one is checked and stored. The first page
    // alone (a refresh) asks for nothing more.
    const bool walking = before >= 1 && limit >= 1 && page.size() >= limit;
    if (walking)
        m_pageAhead->start(page.back().createdAt, limit);
    qCInfo(log::session).noquote() << QString::fromUtf8("朋友圈时间线 before=%1 返回 %2 条").arg(before).arg(page.size());
    int stored = 0;
    std::vector<MomentPostRecord> posts;
    std::vector<MomentAttachmentRecord> media;
    const std::vector<std::optional<ParsedMomentPost>> parsed =
        parsedAhead.size() == std::size_t(page.size()) ? std::move(parsedAhead) : parsePage(page);
    QHash<UserID, std::optional<crypto::Ed25519PublicKey>> authorKeys;
    // A failure part way (a key lookup) keeps the posts opened before it.
    std::exception_ptr failure;
    try {
        // The page's contacts and epoch keys in one read rather than one read each. Those read as
        // the page arrived still stand while no contact or epoch key was written since, and so do
        // the checks made with them.
        const bool keysStand = keysAhead && keysAhead->generation == m_store.momentKeysGeneration();
        MomentPageKeys held = keysStand ? std::move(*keysAhead) : m_store.fetchMomentPageKeys(authorEpochs(parsed, page));
        std::shared_ptr<MomentPageChecks> checks;
        if (keysStand && checkedAhead)
            checks = std::move(checkedAhead);
        else
            checks = std::make_shared<MomentPageChecks>(parsed, page, held);
        // Checks made as the page arrived stand when they used the keys just read.
        if (checkedAhead && checkedAhead->checksTheSameAs(*checks))
            checks = std::move(checkedAhead);
        // The page after this one may have arrived while this thread committed the one before:
        // taken in first, its checks queue behind this page's, so the pool never waits for this
        // thread to finish its share of them.
        if (walking && spareThread()) {
            co_await PostedResume{this};
            if (!self)
                co_return stored;
        }
        MomentPageChecks::run(checks);
        co_await checks->done;
        if (!self)
            co_return stored;
        // Each post's result where the checks hold it, none for a post they did not check.
        std::vector<MomentPageChecks::Result*> checked(std::size_t(page.size()), nullptr);
        for (std::size_t job = 0; job < checks->jobs().size(); ++job) {
            if (std::optional<MomentPageChecks::Result>& result = checks->result(job))
                checked[std::size_t(checks->jobs()[job].index)] = &*result;
        }
        for (qsizetype index = 0; index < page.size(); ++index) {
            const MomentPostDTO& dto = page[index];
            const std::optional<ParsedMomentPost>& post = parsed[std::size_t(index)];
            if (!post)
                continue;
            // A page holds several posts of one author: each key is looked up once per page.
            if (!authorKeys.contains(post->authorID)) {
                std::optional<crypto::Ed25519PublicKey> found;
                if (const auto contact = held.contacts.find(post->authorID); contact != held.contacts.end())
                    found = pinnedSigningKey(contact->second);
                else
                    found = co_await signingKey(post->authorID);
                if (!self)
                    co_return stored;
                authorKeys.insert(post->authorID, found);
            }
            const std::optional<crypto::Ed25519PublicKey> authorKey = authorKeys.value(post->authorID);
            MomentPageChecks::Result* const ahead = checked[std::size_t(index)];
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
            const OpenedMomentPost opened =
                ahead && ahead->opened ? std::move(*ahead->opened) : openMomentPost(key->mek, *post);
            if (opened.failed == OpenedMomentPost::Failure::Open) {
                qCCritical(log::session).noquote()
                    << QString::fromUtf8("动态 %1 解密失败：%2").arg(post->postID.shortHex(), opened.failure);
                continue;
            }
            if (opened.failed == OpenedMomentPost::Failure::Decode) {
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
    // One transaction for the page rather than one per post and medium. In a walk it runs on a
    // pool thread when there is one to spare, so that this thread checks the next page, which
    // arrives meanwhile.
    if (walking && spareThread()) {
        // The next page may have arrived meanwhile: its checks then go to the pool before this
        // thread commits.
        co_await PostedResume{this};
        if (!self)
            co_return stored;
    }
    m_store.saveMomentPostPage(posts, media);
    if (failure)
        std::rethrow_exception(failure);
    if (pruneDeleted)
        co_await pruneDeletedMomentPosts();
    co_return stored;
}

} // namespace tessarin
