// Publishing a moment: the readers worked out, their keys sent, the post sealed, uploaded and
// posted by the session with its progress shown, then the feed refreshed.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentFailure.h"
#include "Tessarin/Model/MomentsSession.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Connection/EventLoopTurn.h"

#include <QMetaObject>
#include <QPointer>

namespace tessarin {

// Publishes one post at a time and reports its progress under a publication number. The publishing
// call validates its input, waits for a running timeline fetch, sends the key to the readers and
// only then hands the post to the session. Progress reports carry the number and are dropped once
// it no longer matches. Exceptions from these steps meet in one handler, which clears the
// progress, warns the user and releases the publishing flag.
void MomentsModel::applyProgress(quint64 publication, double fraction, QString label)
{
    // Reports may come from another thread; each is applied on the main thread in its own turn,
    // and only while its publication still shows progress: a late one would stay for good.
    QPointer<MomentsModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, publication, fraction, label = std::move(label)] {
            if (self && self->m_progressPublication == publication)
                self->setMomentsProgress(std::make_pair(fraction, label));
        },
        Qt::QueuedConnection);
}

void MomentsModel::clearProgress()
{
    // Zeroed first, so a report still waiting in the event queue, say for publication 3, no longer
    // matches and cannot bring the progress back.
    m_progressPublication = 0;
    setMomentsProgress(std::nullopt);
}

// Gives true only after the post is published and the following feed refresh has returned. A
// second call during that time is refused with false.
QCoro::Task<bool> MomentsModel::publishMoment(QString text, QList<QUrl> images, std::optional<QUrl> video,
                                              std::optional<MomentLinkPayload> link,
                                              std::optional<QList<UserID>> audience)
{
    if (m_momentForegroundPublishing)
        co_return false;
    m_momentForegroundPublishing = true;
    const quint64 publication = ++m_publicationCount;
    m_progressPublication = publication;

    const AppModel::ContactMap& contacts = m_app.contacts();
    const std::optional<UserID> me = signedInUser();
    QList<UserID> readers;
    // Without an audience the readers are all contacts. A given one is filtered: with A a contact
    // and X not, the list A, A, X and the user's own id leaves just A.
    for (const UserID& user : audience ? *audience : contacts.keys()) {
        if (contacts.contains(user) && (!me || user != *me) && !readers.contains(user))
            readers.append(user);
    }
    // Blank text counts as no content here, yet beside an image, video or link it is sent
    // unchanged.
    if (text.trimmed().isEmpty() && images.isEmpty() && !video && !link) {
        m_momentForegroundPublishing = false;
        co_return false;
    }
    // Nine images pass and ten are refused, as is a video together with even one image.
    if (images.size() > 9 || (video && !images.isEmpty())) {
        showWarning(AppModelText::tr("请选择最多 9 张图片或 1 个视频"));
        m_momentForegroundPublishing = false;
        co_return false;
    }

    QPointer<MomentsModel> self(this);
    std::exception_ptr failure;
    try {
        // The result is dropped; the call matters for what it throws, which must happen before any
        // key is sent.
        if (link)
            (void)link->validated();
        if (m_momentTimelineRefreshTask) {
            // The handle is copied because the member can be reset or replaced during the wait.
            const MomentJobHandle fetch = m_momentTimelineRefreshTask->job;
            const QCoro::Task<void> waiting = MomentJob::waitFinished(fetch);
            co_await waiting;
        }
        if (!self) {
            co_await nextEventLoopTurn();
            throw OperationCancelled();
        }
        MomentsSession* moments = &m_app.session().moments();
        const QCoro::Task<void> sendingKey = moments->sendMomentsKey(readers, 0);
        co_await sendingKey;
        if (!self)
            throw OperationCancelled();
        QStringList imageFiles;
        for (const QUrl& image : images)
            imageFiles.append(image.toLocalFile());
        const std::optional<QString> videoFile = video ? std::optional<QString>(video->toLocalFile()) : std::nullopt;
        auto progress = [self, publication](double fraction, QString label) {
            if (self)
                self->applyProgress(publication, fraction, std::move(label));
        };
        const std::optional<QString> body = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        const QCoro::Task<PostID> publishing =
            moments->publishMoment(body, imageFiles, readers, videoFile, link, postLifetimeDays, std::move(progress));
        co_await publishing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        clearProgress();
        qCCritical(log::moments).noquote() << QString::fromUtf8("发表朋友圈失败：") + momentFailureText(failure);
        showWarning(AppModelText::tr("发表失败，请稍后重试"));
        m_momentForegroundPublishing = false;
        co_return false;
    }
    // Progress disappears before the refresh, while the publishing flag stays set until the
    // refresh is done and keeps a second publication out.
    clearProgress();
    co_await refreshMoments();
    if (!self)
        co_return false;
    m_momentForegroundPublishing = false;
    co_return true;
}

} // namespace tessarin
