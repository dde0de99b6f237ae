// A new moments epoch for the signed-in author, and fetching one failed medium again.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsSession.h"
#include "Tessarin/Model/UserMessages.h"

#include <QPointer>

namespace tessarin {

// Fetches one medium again by the hex form of its id. Text that is no valid id ends the call
// without a banner or a reload.
QCoro::Task<void> MomentsModel::retryMomentMedia(QString blobID)
{
    BlobID blob;
    try {
        blob = BlobID::fromHex(blobID);
    } catch (const std::exception&) {
        co_return;
    }
    // The model can be destroyed while the fetch is suspended. The QPointer then turns null, and
    // the check after the await returns before a member is touched.
    QPointer<MomentsModel> self(this);
    std::exception_ptr failure;
    try {
        co_await m_app.session().moments().momentImage(blob);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The failure is kept and handled here, outside the catch block, so that the check on self
    // comes first and the reload below runs in both cases.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            qCCritical(log::moments).noquote() << QString::fromUtf8("朋友圈图片重试失败：")
                                                      + privateValue(QString::fromUtf8(error.what()));
        }
        showWarning(AppModelText::tr("媒体暂不可用，请稍后重试"));
    }
    // Runs after a failure too, so the item shows the state the store now holds for the medium.
    co_await reloadMomentItems(0, true);
}

// Starts the new epoch first and sends its key second; if the rotation throws, no key is sent. A
// failure of either step ends in the same danger banner.
QCoro::Task<void> MomentsModel::rotateMomentsEpoch(QList<UserID> excluding)
{
    QPointer<MomentsModel> self(this);
    MomentsSession* moments = &m_app.session().moments();
    std::exception_ptr failure;
    try {
        const QCoro::Task<void> rotating = moments->rotateMomentsEpoch(QString::fromUtf8("删除了好友"));
        co_await rotating;
        if (!self)
            co_return;
        // The key of the new epoch never reaches the users it is meant to shut out.
        QList<UserID> recipients;
        // The contacts are read after the rotation has finished, so one added or removed meanwhile
        // is taken into account. With contacts A, B and C and B excluded, the key goes to A and C.
        for (auto contact = m_app.contacts().cbegin(); contact != m_app.contacts().cend(); ++contact) {
            if (!excluding.contains(contact.key()))
                recipients.append(contact.key());
        }
        const QCoro::Task<void> sending = moments->sendMomentsKey(recipients, 0);
        co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        m_app.setBanner(AppBanner::danger(AppModelText::tr("纪元轮换失败：") + m_app.userMessage(failure)));
}

} // namespace tessarin
