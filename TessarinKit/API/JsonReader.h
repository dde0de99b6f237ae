#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tessarin {

// Why a server answer did not decode; the description names the key path ("devices[2].cert").
class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(const QString& description);
    QString description() const { return m_description; }

private:
    QString m_description;
};

// Strict reader over one JSON object of a server answer. Unknown keys are ignored; a missing
// required key, a wrong type or an integer outside its width throws JsonDecodeError. An
// optional key that is missing or null reads as none.
class JsonReader {
public:
    // The whole body must be one JSON object.
    static JsonReader document(const QByteArray& body);

    JsonReader(QJsonObject object, QString path);

    bool has(const QString& key) const; // present and not null

    QString string(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    bool boolean(const QString& key) const;
    qint64 int64(const QString& key) const;
    std::optional<qint64> optionalInt64(const QString& key) const;
    quint32 uint32(const QString& key) const;
    // Standard padded base64, decoded strictly.
    QByteArray bytes(const QString& key) const;

    JsonReader object(const QString& key) const;
    std::optional<JsonReader> optionalObject(const QString& key) const;

    QList<QString> stringArray(const QString& key) const;
    template <typename Element, typename Read>
    QList<Element> objectArray(const QString& key, Read read) const
    {
        QList<Element> out;
        const QJsonArray items = array(key);
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            out.append(read(elementObject(key, items, i)));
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
    QJsonValue required(const QString& key) const;
    QString pathOf(const QString& key) const;
    QJsonArray array(const QString& key) const;
    JsonReader elementObject(const QString& key, const QJsonArray& items, qsizetype index) const;

    QJsonObject m_object;
    QString m_path;
};

} // namespace tessarin
