/*
 * Turns a moments post into its JSON plaintext and back, holding both directions to the same media
 * limits and link check. encoded() runs the checks before it builds any JSON, decode() once it has
 * read the fields, so neither returns a post that fails them. The attachment lists check nothing:
 * they flatten the optional media into one list, whose order gives the stored rows their
 * positions.
 */
#include "TessarinKit/Moments/MomentPostPayload.h"

#include "TessarinKit/Payload/PayloadJson.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace tessarin {

namespace pj = payloadjson;

// The text is kept in the exception because what() returns a bare pointer, which must stay good
// for as long as the exception lives.
MomentPostPayload::MediaError::MediaError()
    : m_what(description().toStdString())
{
}

QString MomentPostPayload::MediaError::description() const
{
    return QCoreApplication::translate("MomentPostPayload",
                                       "最多选择 9 张图片或 1 个视频，视频封面需与视频一起发布。");
}

void MomentPostPayload::validateMedia() const
{
    if (images && images->size() > maxImages)
        throw MediaError();
    // An empty image list beside a video passes; a single image beside it does not.
    if (video && images && !images->isEmpty())
        throw MediaError();
    if (videoPoster && !video)
        throw MediaError();
}

QByteArray MomentPostPayload::encoded() const
{
    validateMedia();
    // Kept in a local since this method is const: the JSON gets the validated card while `link`
    // stays as it was.
    std::optional<MomentLinkPayload> card;
    if (link)
        card = link->validated();

    QJsonObject object;
    pj::putOptional(object, QStringLiteral("text"), text);
    // An empty list is still written, as [], while an unset one leaves the key out.
    if (images) {
        QJsonArray array;
        for (const MessagePayload::Attachment& image : *images)
            array.append(image.toJson());
        object.insert(QStringLiteral("images"), array);
    }
    if (video)
        object.insert(QStringLiteral("video"), video->toJson());
    if (videoPoster)
        object.insert(QStringLiteral("videoPoster"), videoPoster->toJson());
    if (card)
        object.insert(QStringLiteral("link"), card->toJson());
    pj::putOptional(object, QStringLiteral("place"), place);
    return pj::write(object);
}

MomentPostPayload MomentPostPayload::decode(const QByteArray& bytes)
{
    const QJsonObject object = pj::parseObject(bytes);
    MomentPostPayload payload;
    payload.text = pj::optionalString(object, QStringLiteral("text"));
    if (const auto array = pj::optionalArray(object, QStringLiteral("images"))) {
        QList<MessagePayload::Attachment> images;
        images.reserve(array->size());
        for (const QJsonValue& element : *array)
            images.append(MessagePayload::Attachment::fromJson(pj::objectElement(element, QStringLiteral("images"))));
        payload.images = images;
    }
    if (const auto video = pj::optionalObject(object, QStringLiteral("video")))
        payload.video = MessagePayload::Attachment::fromJson(*video);
    if (const auto poster = pj::optionalObject(object, QStringLiteral("videoPoster")))
        payload.videoPoster = MessagePayload::Attachment::fromJson(*poster);
    if (const auto link = pj::optionalObject(object, QStringLiteral("link")))
        payload.link = MomentLinkPayload::fromJson(*link);
    payload.place = pj::optionalString(object, QStringLiteral("place"));

    // Well-formed JSON can still break the limits, with ten images or a poster without its video.
    payload.validateMedia();
    if (payload.link)
        payload.link = payload.link->validated();
    return payload;
}

QList<MessagePayload::Attachment> MomentPostPayload::mediaAttachments() const
{
    if (video)
        return {*video};
    return images.value_or(QList<MessagePayload::Attachment>{});
}

QList<MessagePayload::Attachment> MomentPostPayload::blobAttachments() const
{
    // A video with its poster gives the video at 0 and the poster at 1.
    QList<MessagePayload::Attachment> all = mediaAttachments();
    if (videoPoster)
        all.append(*videoPoster);
    return all;
}

} // namespace tessarin
