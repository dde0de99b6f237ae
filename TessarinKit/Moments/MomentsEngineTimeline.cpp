// One page of the feed: fetched, each post verified against its author's pinned key, opened
// with the author's epoch key, validated and stored with its media rows.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentRows.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QHash>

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

} // namespace

QCoro::Task<int> MomentsEngine::momentTimeline(qint64 before, qint64 limit, bool pruneDeleted)
{
    const QList<MomentPostDTO> page = co_await m_api.momentTimeline(before, limit);
    qCInfo(log::session).noquote() << QString::fromUtf8("朋友圈时间线 before=%1 返回 %2 条").arg(before).arg(page.size());
    QPointer<MomentsEngine> self(this);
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
            if (!authorKey || !Moments::verifyPost(*authorKey, post->header, post->sealed, post->signature)) {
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
            QByteArray plaintext;
            try {
                plaintext = Moments::openPost(key->mek, post->postID, post->authorID, post->header, post->sealed);
            } catch (const std::exception& error) {
                qCCritical(log::session).noquote()
                    << QString::fromUtf8("动态 %1 解密失败：%2").arg(post->postID.shortHex(), errorText(error));
                continue;
            }
            MomentPostPayload content;
            try {
                content = MomentPostPayload::decode(plaintext);
            } catch (const std::exception& error) {
                qCCritical(log::session).noquote()
                    << QString::fromUtf8("动态 %1 载荷解析失败：%2").arg(post->postID.shortHex(), errorText(error));
                continue;
            }
            posts.push_back({post->postID, post->authorID, dto.epochId, dto.createdAt, content.text, plaintext, true,
                             now()});
            for (const MomentAttachmentRecord& row : MomentRows::mediaRows(content, post->postID))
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
