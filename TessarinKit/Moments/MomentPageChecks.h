#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinStorage/Social/MomentPageKeys.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace tessarin {

// A fetched post with its sealed fields decoded.
struct ParsedMomentPost {
    PostID postID;
    UserID authorID;
    QByteArray header;
    QByteArray sealed;
    QByteArray signature;

    bool operator==(const ParsedMomentPost&) const = default;
};

// None for a post whose ids or sealed fields do not decode.
std::optional<ParsedMomentPost> parseMomentPost(const MomentPostDTO& dto);

// A verified post opened with its epoch key and its payload decoded; `failure` names the step
// that failed and why, empty when both passed.
struct OpenedMomentPost {
    enum class Failure { None, Open, Decode };
    Failure failed = Failure::None;
    QString failure;
    QByteArray plaintext;
    MomentPostPayload content;
};

OpenedMomentPost openMomentPost(const QByteArray& mek, const ParsedMomentPost& post);

// The signing key a stored contact pins; none when it is not usable.
std::optional<crypto::Ed25519PublicKey> pinnedSigningKey(const ContactRecord& contact);

// The checks of one page that its keys allow before the walk over it: each post's signature
// against its author's pinned key and, with its epoch key, its opening. Whoever calls work()
// takes the next post until none is left, so several threads share them; `done` is ready once
// every post was checked. A post that is not here is checked by the walk in turn. Once `stop`
// is requested the posts not begun yet are left unchecked.
class MomentPageChecks {
public:
    struct Job {
        qsizetype index = 0;
        ParsedMomentPost post;
        crypto::Ed25519PublicKey authorKey;
        std::optional<QByteArray> mek;

        bool operator==(const Job&) const = default;
    };
    struct Result {
        bool verified = false;
        // Apart from the result, so that a page's results take a few hundred bytes rather than a
        // kilobyte a post, which the allocator would set aside and give back at every page.
        std::unique_ptr<OpenedMomentPost> opened;
    };

    // A job for each parsed post whose author `keys` holds with a usable signing key.
    MomentPageChecks(const std::vector<std::optional<ParsedMomentPost>>& parsed, const QList<MomentPostDTO>& page,
                     const MomentPageKeys& keys, std::stop_token stop = {});
    MomentPageChecks(const MomentPageChecks&) = delete;
    MomentPageChecks& operator=(const MomentPageChecks&) = delete;

    // Hands a share of the jobs to pool threads (when there are enough to be worth it) and
    // works on the rest on the calling thread until none is left.
    static void run(const std::shared_ptr<MomentPageChecks>& checks);
    // Hands them to pool threads alone, so that the calling thread goes on meanwhile; when
    // `after` is given, only once those are done.
    static void startInPool(const std::shared_ptr<MomentPageChecks>& checks,
                            const std::shared_ptr<MomentPageChecks>& after = {});
    void work();

    // True when both check the same posts with the same keys: the results of one then stand
    // for the other.
    bool checksTheSameAs(const MomentPageChecks& other) const { return m_jobs == other.m_jobs; }
    const std::vector<Job>& jobs() const { return m_jobs; }
    // Only once `done` is ready; none for a job whose check threw.
    std::optional<Result>& result(std::size_t job) { return m_results[job]; }
    QFuture<void> done;

private:
    std::vector<Job> m_jobs;
    std::vector<std::optional<Result>> m_results;
    std::stop_token m_stop;
    std::atomic<std::size_t> m_next = 0;
    std::atomic<std::size_t> m_ended = 0;
    // Handed to the pool by startInPool: run() then adds no threads of its own.
    std::atomic<bool> m_inPool = false;
    QPromise<void> m_all;
    // Started in the pool once these are done; guarded by the mutex, as is `m_finished`.
    std::mutex m_followerMutex;
    std::shared_ptr<MomentPageChecks> m_follower;
    bool m_finished = false;

    void finish();
};

} // namespace tessarin
