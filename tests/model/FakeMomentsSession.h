/*
 * Replaces the moments session with a script that a test writes and reads through public fields.
 * The operations build a line of text from their arguments and hand it to step(), which records
 * it, suspends, waits while the operation is held, and then throws or runs an effect. A test can
 * therefore hold a name, start a call, look at running() and calls, change the outcome and
 * release. The lines double as lookup keys, so their format must match what tests write, down to
 * the spaces.
 */
#pragma once

#include "Tessarin/Model/MomentsSession.h"
#include "TessarinCore/Connection/Wakeup.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QSet>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>

namespace tessarin::test {

// The session's moments operations as a script. Every call is recorded as one line ("like
// <post> 1"); a call suspends once, waits while the test holds its operation name, then fails
// with the failure set for its line or its operation name, or runs the effect set for it.
class FakeMomentsSession final : public MomentsSession {
public:
    ~FakeMomentsSession() override; // in tests/model/fakes: compiled once, not in every test file
    QStringList calls;
    // Keyed by a whole line or by an operation name. Entries are not used up: a failure applies to
    // each matching call until the test removes it.
    QHash<QString, std::exception_ptr> failures;
    QHash<QString, std::function<void()>> effects;
    int imageAttempts = 0;
    int failedImages = 0;
    QList<std::pair<double, QString>> progressReports;
    int timelineCount = 0;

    void hold(const QString& operation) { m_held.insert(operation); }
    // Wakes the waiters of all operations, as they share one wakeup; those whose own name is still
    // held go back to waiting. The name must be removed first, or the released ones would too.
    void release(const QString& operation)
    {
        m_held.remove(operation);
        m_released->wakeAll();
    }
    // Counts calls from their start until they are let through, whether they then succeed or fail.
    int running(const QString& operation) const { return m_running.value(operation); }

    QCoro::Task<int> momentTimeline(qint64 before, qint64 limit, bool reconcileDeletions, std::stop_token stop) override
    {
        // For example "timeline 0 20 1". The task starts when it is created, so the line is in
        // calls before the first suspension. This is the one operation that hands its stop token
        // on to step().
        const QCoro::Task<void> stepping = step(QStringLiteral("timeline"),
                      QStringLiteral("timeline %1 %2 %3").arg(before).arg(limit).arg(reconcileDeletions ? 1 : 0), stop);
        co_await stepping;
        co_return timelineCount;
    }
    QCoro::Task<void> syncMomentInteractions(PostID postID) override
    {
        const QCoro::Task<void> stepping = step(QStringLiteral("sync"), QStringLiteral("sync ") + postID.hex());
        co_await stepping;
    }
    QCoro::Task<int> downloadMomentImages(ImageAttempt onEach) override
    {
        const QCoro::Task<void> stepping = step(QStringLiteral("download"), QStringLiteral("download"));
        co_await stepping;
        // The attempts are awaited one after another, and only once step() has passed. The
        // returned failure count is set separately and does not depend on them.
        for (int i = 0; i < imageAttempts; ++i) {
            if (onEach)
                co_await onEach();
        }
        co_return failedImages;
    }
    QCoro::Task<void> momentImage(BlobID blobID) override
    {
        const QCoro::Task<void> stepping = step(QStringLiteral("image"), QStringLiteral("image ") + blobID.hex());
        co_await stepping;
    }
    QCoro::Task<void> likeMoment(PostID postID, bool liked) override
    {
        const QCoro::Task<void> stepping = step(QStringLiteral("like"), QStringLiteral("like %1 %2").arg(postID.hex()).arg(liked ? 1 : 0));
        co_await stepping;
    }
    QCoro::Task<void> commentOnMoment(PostID postID, QString text, std::optional<CommentID> replyTo) override
    {
        // Without a reply the line still ends in a space, as in "comment <post> [hi] ". The texts
        // go into one arg() call, which fills them in a single pass, so a "%1" typed in a comment
        // is left alone.
        const QCoro::Task<void> stepping = step(QStringLiteral("comment"), QStringLiteral("comment %1 [%2] %3")
                                                     .arg(postID.hex(), text, replyTo ? replyTo->hex() : QString()));
        co_await stepping;
    }
    QCoro::Task<void> deleteMomentComment(CommentID commentID, PostID postID) override
    {
        const QCoro::Task<void> stepping = step(QStringLiteral("deleteComment"),
                      QStringLiteral("deleteComment %1 %2").arg(commentID.hex(), postID.hex()));
        co_await stepping;
    }
    QCoro::Task<void> deleteMomentPost(PostID postID) override
    {
        const QCoro::Task<void> stepping = step(QStringLiteral("deletePost"), QStringLiteral("deletePost ") + postID.hex());
        co_await stepping;
    }
    QCoro::Task<PostID> publishMoment(std::optional<QString> text, QStringList images, QList<UserID> audience,
                                      std::optional<QString> video, std::optional<MomentLinkPayload> link,
                                      qint64 lifetimeDays, Progress progress) override
    {
        // Kept apart because the line shows only whether there is a text and how many readers
        // there are.
        lastAudience = audience;
        lastText = text;
        lastLink = link;
        // Reported before step(), so a publish that is held or set to fail has already delivered
        // its progress.
        for (const auto& [fraction, label] : progressReports)
            progress(fraction, label);
        // For example "publish text images=2 video=0 readers=3 days=7". A text that is present but
        // empty still reads "text".
        const QCoro::Task<void> stepping = step(QStringLiteral("publish"), QStringLiteral("publish %1 images=%2 video=%3 readers=%4 days=%5")
                                                     .arg(text ? QStringLiteral("text") : QStringLiteral("-"))
                                                     .arg(images.size())
                                                     .arg(video ? 1 : 0)
                                                     .arg(audience.size())
                                                     .arg(lifetimeDays));
        co_await stepping;
        co_return PostID::random();
    }
    QCoro::Task<void> sendMomentsKey(QList<UserID> recipients, qint64 history) override
    {
        lastKeyRecipients = recipients;
        const QCoro::Task<void> stepping = step(QStringLiteral("sendKey"),
                      QStringLiteral("sendKey %1 %2").arg(recipients.size()).arg(history));
        co_await stepping;
    }
    QCoro::Task<void> rotateMomentsEpoch(QString reason) override
    {
        const QCoro::Task<void> stepping = step(QStringLiteral("rotate"), QStringLiteral("rotate ") + reason);
        co_await stepping;
    }

    QList<UserID> lastAudience;
    QList<UserID> lastKeyRecipients;
    std::optional<QString> lastText;
    std::optional<MomentLinkPayload> lastLink;

private:
    // A held call given a stop token ends when it is stopped, failing like an aborted request.
    QCoro::Task<void> step(QString operation, QString line, std::stop_token stop = {})
    {
        calls.append(line);
        ++m_running[operation];
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // The stop callback shares ownership of the wakeup, so what it wakes stays valid while it
        // is registered.
        std::shared_ptr<Wakeup> released = m_released;
        {
            std::stop_callback onStop(stop, [released] { released->wakeAll(); });
            // The hold is looked at after the first suspension, so holding a name right after
            // starting a call still catches it.
            while (m_held.contains(operation) && !stop.stop_requested())
                co_await released->wait();
        }
        // Lowered before any throw, so a failed or stopped call does not stay counted.
        --m_running[operation];
        if (stop.stop_requested())
            throw std::runtime_error("request aborted");
        // Looked up after the wait, so a test may set it while the call is held. The line's entry
        // beats the operation's, and a null one set for the line lets that call succeed where the
        // rest fail.
        std::exception_ptr failure = failures.value(line, failures.value(operation));
        if (failure)
            std::rethrow_exception(failure);
        // Reached only by calls that do not fail. The function is copied out, so an effect may
        // change effects while it runs.
        if (const auto effect = effects.value(line, effects.value(operation)))
            effect();
    }

    QSet<QString> m_held;
    QHash<QString, int> m_running;
    std::shared_ptr<Wakeup> m_released = std::make_shared<Wakeup>();
};

} // namespace tessarin::test
