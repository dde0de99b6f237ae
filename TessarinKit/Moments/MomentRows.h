#pragma once

#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinStorage/Social/MomentAttachmentRecord.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// Shapes shared by the engine's writers and readers of posts and comments.
namespace tessarin::MomentRows {

// One media row per descriptor whose blob id parses, its idx the descriptor's position among
// all of the post's blobs; no local path, not downloaded.
std::vector<MomentAttachmentRecord> mediaRows(const MomentPostPayload& content, const PostID& postID);

// The header, sealed body and signature of a server item, decoded strictly; none when any of
// them is not base64.
std::optional<std::array<QByteArray, 3>> sealedFields(const QString& hdr, const QString& ct, const QString& sig);

} // namespace tessarin::MomentRows
