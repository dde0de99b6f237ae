/*
 * Writes each probe event as one JSON object on its own line of standard output. The public
 * functions name their event, fill in its fields and hand both to print(), which adds the name
 * under "event" and writes the line. User, device, message and blob ids go out as hexadecimal
 * text. A driving process reads the fields by name, so renaming one breaks its readers.
 */
#include "tools/tessarin-probe/ProbeOutput.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace tessarin::probe::output {

namespace {
// QJsonObject keeps its keys sorted, so a stored message comes out as
// {"event":"stored","id":...,"number":1} whatever order the caller used. The name is inserted last
// and would replace a field also called "event".
void print(const QString& event, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("event"), event);
    // JSON escapes a line break inside a string, so a message of several lines still fills one
    // output line; the only raw '\n' is the one added here.
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}
} // namespace

void registered(const UserID& user, const DeviceID& device)
{
    print(QStringLiteral("registered"), {{QStringLiteral("userId"), user.hex()}, {QStringLiteral("deviceId"), device.hex()}});
}

void ready(const UserID& user)
{
    print(QStringLiteral("ready"), {{QStringLiteral("userId"), user.hex()}});
}

void connected()
{
    print(QStringLiteral("connected"));
}

void stored(const MessageID& message, int number)
{
    print(QStringLiteral("stored"), {{QStringLiteral("id"), message.hex()}, {QStringLiteral("number"), number}});
}

void sendFailed(int number, const QString& error)
{
    // There is no message id to print, as the send failed before giving one; the number tells the
    // reader which text it was.
    print(QStringLiteral("sendFailed"), {{QStringLiteral("number"), number}, {QStringLiteral("error"), error}});
}

void revoked()
{
    print(QStringLiteral("revoked"));
}

void accepted(const MessageID& message, qint64 envID)
{
    print(QStringLiteral("accepted"), {{QStringLiteral("id"), message.hex()}, {QStringLiteral("envId"), envID}});
}

void received(const MessageRecord& record)
{
    // A record without a body gets an empty text, so the field is present in each received line.
    print(QStringLiteral("received"), {{QStringLiteral("from"), record.senderUserID.hex()},
                                       {QStringLiteral("kind"), record.kind},
                                       {QStringLiteral("text"), record.body.value_or(QString())},
                                       {QStringLiteral("id"), record.msgID.hex()}});
}

void serverError(const QString& text)
{
    print(QStringLiteral("serverError"), {{QStringLiteral("text"), text}});
}

void drained()
{
    print(QStringLiteral("drained"));
}

void attachmentSent(const MessageID& message, const QString& path)
{
    print(QStringLiteral("attachmentSent"), {{QStringLiteral("id"), message.hex()}, {QStringLiteral("path"), path}});
}

void attachmentSaved(const MessageID& message, const BlobID& blob, const QString& path, const QByteArray& sha256)
{
    // The digest arrives as 32 raw bytes and is written as 64 hexadecimal characters.
    print(QStringLiteral("attachmentSaved"), {{QStringLiteral("id"), message.hex()},
                                              {QStringLiteral("blobId"), blob.hex()},
                                              {QStringLiteral("path"), path},
                                              {QStringLiteral("sha256"), QString::fromLatin1(sha256.toHex())}});
}

void attachmentFailed(const MessageID& message, const BlobID& blob, const QString& error)
{
    print(QStringLiteral("attachmentFailed"), {{QStringLiteral("id"), message.hex()},
                                               {QStringLiteral("blobId"), blob.hex()},
                                               {QStringLiteral("error"), error}});
}

void linkOffer(const QString& qr)
{
    print(QStringLiteral("linkOffer"), {{QStringLiteral("qr"), qr}});
}

void linkCode(const QString& code)
{
    print(QStringLiteral("linkCode"), {{QStringLiteral("code"), code}});
}

void linked(const UserID& user, qint64 imported)
{
    print(QStringLiteral("linked"), {{QStringLiteral("userId"), user.hex()}, {QStringLiteral("imported"), imported}});
}

void synced(qint64 applied)
{
    print(QStringLiteral("synced"), {{QStringLiteral("applied"), applied}});
}

void pinned()
{
    print(QStringLiteral("pinned"));
}

void linkSent(qint64 packed)
{
    // The count goes out under the name "messages", not under the parameter's name.
    print(QStringLiteral("linkSent"), {{QStringLiteral("messages"), packed}});
}

} // namespace tessarin::probe::output
