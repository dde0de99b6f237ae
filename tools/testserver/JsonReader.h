#pragma once

#include "TessarinCore/Json/JsonReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessarin::testserver {

// Reads a request body strictly: a JSON object whose keys have the expected types. Every
// failure throws ApiError 400 naming the key, so a client that sends a wrong shape fails
// loudly instead of being half understood.
class JsonReader {
public:
    explicit JsonReader(const QByteArray& body);

    QString string(const QString& key) const;
    // 32 hexadecimal characters, returned in lower case.
    QString id(const QString& key) const;
    QStringList ids(const QString& key) const;
    // Standard base64 with padding; `length` < 0 accepts any length.
    QByteArray bytes(const QString& key, qsizetype length = -1) const;
    qint64 integer(const QString& key, qint64 min, qint64 max) const;
    bool has(const QString& key) const;

    static std::optional<QString> parseId(const QString& text);

private:
    tessarin::JsonReader m_reader;
};

} // namespace tessarin::testserver
