/*
 * Decodes the posts of a page and checks their signatures and contents on several threads. The
 * constructor turns the posts that can be checked into jobs; run() or startInPool() then sends
 * threads into work(), which share the jobs through an atomic counter. The thread that ends the
 * last job calls finish(), which completes `done` and starts a waiting follower. Pool tasks hold a
 * shared_ptr, so the checks outlive a caller that lets go of them.
 */
#include "TessarinKit/Moments/MomentPageChecks.h"

#include "TessarinCore/Crypto/Moments.h"
#include "TessarinKit/Moments/MomentRows.h"

#include <QThreadPool>

#include <algorithm>

namespace tessarin {

namespace {

// Fewer posts than this for each thread cost more to hand over than they save.
constexpr std::size_t postsPerThread = 4;

// Counts the threads wanted besides the caller's: with 8 pool threads, 20 jobs give min(7, 5 - 1)
// = 4 and 3 jobs give 0. Both max calls keep the unsigned subtractions from wrapping below zero.
std::size_t poolHelpers(std::size_t jobs)
{
    const std::size_t threads = std::size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    return std::min(threads - 1, std::max<std::size_t>(jobs / postsPerThread, 1) - 1);
}

} // namespace

std::optional<ParsedMomentPost> parseMomentPost(const MomentPostDTO& dto)
{
    try {
        const auto fields = MomentRows::sealedFields(dto.hdr, dto.ct, dto.sig);
        if (!fields)
            return std::nullopt;
        return ParsedMomentPost{PostID::fromHex(dto.postId), UserID::fromHex(dto.authorUid), (*fields)[0],
                                (*fields)[1], (*fields)[2]};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Does not check the signature; work() does that first. Two separate try blocks let the result
// name the failing step, and after a decoding failure the plaintext is dropped.
OpenedMomentPost openMomentPost(const QByteArray& mek, const ParsedMomentPost& post)
{
    OpenedMomentPost opened;
    try {
        opened.plaintext = Moments::openPost(mek, post.postID, post.authorID, post.header, post.sealed);
    } catch (const std::exception& error) {
        return {OpenedMomentPost::Failure::Open, QString::fromUtf8(error.what()), {}, {}};
    }
    try {
        opened.content = MomentPostPayload::decode(opened.plaintext);
    } catch (const std::exception& error) {
        return {OpenedMomentPost::Failure::Decode, QString::fromUtf8(error.what()), {}, {}};
    }
    return opened;
}

std::optional<crypto::Ed25519PublicKey> pinnedSigningKey(const ContactRecord& contact)
{
    try {
        return crypto::Ed25519PublicKey::fromRaw(contact.ikSigPub);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// `parsed` must run parallel to `page`, with an entry for each post. Skipped posts get no job, so
// a job's number can differ from its place in the page, which Job::index keeps.
MomentPageChecks::MomentPageChecks(const std::vector<std::optional<ParsedMomentPost>>& parsed,
                                   const QList<MomentPostDTO>& page, const MomentPageKeys& keys,
                                   std::stop_token stop)
    : m_stop(std::move(stop))
{
    for (qsizetype index = 0; index < page.size(); ++index) {
        const std::optional<ParsedMomentPost>& post = parsed[std::size_t(index)];
        if (!post)
            continue;
        const auto contact = keys.contacts.find(post->authorID);
        if (contact == keys.contacts.end())
            continue;
        const std::optional<crypto::Ed25519PublicKey> key = pinnedSigningKey(contact->second);
        if (!key)
            continue;
        // Without the epoch key the job still checks the signature but does not open the post.
        const auto epochKey = keys.epochKeys.find({post->authorID, page[index].epochId});
        m_jobs.push_back({index, *post, *key,
                          epochKey != keys.epochKeys.end() ? std::optional(epochKey->second.mek) : std::nullopt});
    }
    // Sized before a thread can start, so each job writes its own slot without a lock.
    m_results.resize(m_jobs.size());
    m_all.start();
    done = m_all.future();
    // With no jobs, work() would never reach the call that completes `done`.
    if (m_jobs.empty())
        finish();
}

// Returns once no job is left to take; other threads may still be busy with theirs, so results
// have to wait for `done`. m_next can pass the job count, hence the clamp before subtracting.
void MomentPageChecks::run(const std::shared_ptr<MomentPageChecks>& checks)
{
    // Checks started earlier may have few left or none, and have their pool threads already.
    const std::size_t left = checks->m_jobs.size() - std::min(checks->m_next.load(), checks->m_jobs.size());
    if (!checks->m_inPool) {
        for (std::size_t helper = poolHelpers(left); helper > 0; --helper)
            QThreadPool::globalInstance()->start([checks] { checks->work(); });
    }
    checks->work();
}

void MomentPageChecks::startInPool(const std::shared_ptr<MomentPageChecks>& checks,
                                   const std::shared_ptr<MomentPageChecks>& after)
{
    checks->m_inPool = true;
    if (after) {
        // finish() sets m_finished and takes the follower under this same lock, so the follower is
        // either seen there or started below. There is one slot: a second follower would replace
        // the first.
        const std::lock_guard lock(after->m_followerMutex);
        if (!after->m_finished) {
            after->m_follower = checks;
            return;
        }
    }
    // At least one helper, because the calling thread does no work here.
    for (std::size_t helper = std::max<std::size_t>(poolHelpers(checks->m_jobs.size()), 1); helper > 0; --helper)
        QThreadPool::globalInstance()->start([checks] { checks->work(); });
}

void MomentPageChecks::work()
{
    // The atomic increment gives each job to one thread. Each thread takes one number past the end
    // before it leaves.
    for (std::size_t job = m_next++; job < m_jobs.size(); job = m_next++) {
        // Stopped: the rest is left unchecked, and still counted so that `done` comes.
        if (!m_stop.stop_requested()) {
            try {
                const Job& check = m_jobs[job];
                Result result;
                result.verified =
                    Moments::verifyPost(check.authorKey, check.post.header, check.post.sealed, check.post.signature);
                if (result.verified && check.mek)
                    result.opened = std::make_unique<OpenedMomentPost>(openMomentPost(*check.mek, check.post));
                m_results[job] = std::move(result);
            } catch (...) {
                // Left unchecked: the walk over the page checks it in turn.
            }
        }
        // Counted only after the result is stored, and for skipped or failed jobs too. With 3 jobs
        // the threads see 1, 2 and 3, so just one of them calls finish().
        if (++m_ended == m_jobs.size())
            finish();
    }
}

void MomentPageChecks::finish()
{
    m_all.finish();
    std::shared_ptr<MomentPageChecks> follower;
    {
        const std::lock_guard lock(m_followerMutex);
        m_finished = true;
        // Moved out under the lock but started after it is released, which also drops this
        // object's hold on the follower.
        follower = std::move(m_follower);
    }
    if (follower)
        startInPool(follower);
}

} // namespace tessarin
