#pragma once

#include "TessarinCore/Json/JsonDecodeError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// Strict reader over one JSON object. Unknown keys are ignored; a missing required key, a wrong
// type, an integer that is not exact or out of its range, or bad base64 throws JsonDecodeError
// naming the key path. An optional key that is missing or null reads as none.
class JsonReader {
public:
    // The whole text must be one JSON object.
    static JsonReader document(const QByteArray& json);
    static QJsonObject parseObject(const QByteArray& json);

    explicit JsonReader(QJsonObject object, QString path = {});

    bool has(const QString& key) const; // present and not null

    QString string(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    bool boolean(const QString& key) const;
    qint64 int64(const QString& key) const;
    std::optional<qint64> optionalInt64(const QString& key) const;
    quint32 uint32(const QString& key) const;
    qint64 integer(const QString& key, qint64 minimum, qint64 maximum) const;
    // Standard padded base64, decoded strictly.
    QByteArray bytes(const QString& key) const;
    std::optional<QByteArray> optionalBytes(const QString& key) const;

    JsonReader object(const QString& key) const;
    std::optional<JsonReader> optionalObject(const QString& key) const;

    QList<QString> stringArray(const QString& key) const;
    std::optional<QList<qint64>> optionalIntegerArray(const QString& key, qint64 minimum, qint64 maximum) const;
    template <typename Element, typename Read>
    QList<Element> objectArray(const QString& key, Read read) const
    {
        QList<Element> out;
        const QJsonArray items = array(key);
        const QString arrayPath = pathOf(key);
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            out.append(read(elementObject(key, arrayPath, items, i)));
        return out;
    }
    template <typename Element, typename Read>
    std::optional<QList<Element>> optionalObjectArray(const QString& key, Read read) const
    {
        if (!has(key))
            return std::nullopt;
        return objectArray<Element>(key, read);
    }

private:
    JsonReader(QJsonObject object, QString arrayPath, qsizetype index);

    QJsonValue required(const QString& key, const char* expected) const;
    QString path() const;
    QString pathOf(const QString& key) const;
    QJsonArray array(const QString& key) const;
    JsonReader elementObject(const QString& key, const QString& arrayPath, const QJsonArray& items,
                             qsizetype index) const;

    QJsonObject m_object;
    // The reader's path; for an element of an array, the array's path and the element's index,
    // put together only when an error names it.
    QString m_path;
    qsizetype m_index = -1;
};

} // namespace tessarin
