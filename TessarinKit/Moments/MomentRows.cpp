/*
 * Brings post content and server items into the forms that the engine stores and reads, dropping
 * what does not parse: a bad blob id costs one row, a bad base64 field the whole item.
 */
#include "TessarinKit/Moments/MomentRows.h"

#include "TessarinCore/Identifiers/Base64.h"

namespace tessarin::MomentRows {

std::vector<MomentAttachmentRecord> mediaRows(const MomentPostPayload& content, const PostID& postID)
{
    std::vector<MomentAttachmentRecord> rows;
    const QList<MessagePayload::Attachment> blobs = content.blobAttachments();
    for (qsizetype idx = 0; idx < blobs.size(); ++idx) {
        MomentAttachmentRecord row;
        try {
            row.blobID = BlobID::fromHex(blobs[idx].blobId);
        } catch (const std::exception&) {
            // The index still advances, so idx stays the blob's position: of three blobs with a
            // bad second one, the rows get 0 and 2.
            continue;
        }
        row.postID = postID;
        row.idx = idx;
        row.w = blobs[idx].w;
        row.h = blobs[idx].h;
        rows.push_back(row);
    }
    return rows;
}

std::optional<std::array<QByteArray, 3>> sealedFields(const QString& hdr, const QString& ct, const QString& sig)
{
    const auto header = base64::decodeStrict(hdr);
    const auto sealed = base64::decodeStrict(ct);
    const auto signature = base64::decodeStrict(sig);
    if (!header || !sealed || !signature)
        return std::nullopt;
    return std::array<QByteArray, 3>{*header, *sealed, *signature};
}

} // namespace tessarin::MomentRows
