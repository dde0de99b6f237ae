#pragma once

// The probe's JSON lines on standard output, one compact object per line, flushed at once so
// that a driving process sees each line as soon as it is printed. Built outside the coroutines:
// GCC 12 mishandles initializer lists inside them.

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QString>

namespace tessarin::probe::output {

void registered(const UserID& user, const DeviceID& device);
void ready(const UserID& user);
void connected();
// Texts are not echoed back; `number` counts the texts of this run from 1.
void stored(const MessageID& message, int number);
void sendFailed(int number, const QString& error);
void revoked();
void accepted(const MessageID& message, qint64 envID);
void received(const MessageRecord& record);
void serverError(const QString& text);
void drained();
void attachmentSent(const MessageID& message, const QString& path);
// A received attachment once it is downloaded: where it was saved and the SHA-256 of its bytes.
void attachmentSaved(const MessageID& message, const BlobID& blob, const QString& path, const QByteArray& sha256);
// Device link: the QR text of a new device's offer, the code both devices show, the result.
void linkOffer(const QString& qr);
void linkCode(const QString& code);
void linked(const UserID& user, qint64 imported);
void linkSent(qint64 packed);
void pinned();
void synced(qint64 applied);
void attachmentFailed(const MessageID& message, const BlobID& blob, const QString& error);

} // namespace tessarin::probe::output
