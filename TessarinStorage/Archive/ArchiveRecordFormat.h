#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <vector>

namespace tessarin::ArchiveRecordFormat {

// How one record field is held in the database and written in an archive line.
enum class FieldType {
    integer,          // INTEGER / JSON number
    boolean,          // INTEGER 0 or 1 / true or false
    text,             // TEXT / string
    bytes,            // BLOB / standard Base64
    identifier,       // 16-byte BLOB / Base64 of the 16 bytes
    messageState,     // INTEGER code 0...3
    attachmentState,  // INTEGER code 0...4
    conversationKind, // INTEGER code 0...1
    favoriteKind,     // TEXT, one of the favorite kinds
    profileAssetKind, // TEXT, "avatar" or "cover"
};

struct Field {
    QString name;
    FieldType type;
    bool optional;
};

// One decoded record: a value per field, in field order; a null QVariant is an absent optional.
// Integers and integer codes are qint64, booleans bool, texts QString, bytes and identifiers
// QByteArray.
using Values = QList<QVariant>;

// One of the nine record kinds an archive carries, with its table and the order of export.
struct RecordType {
    QString tag;
    QString table;
    std::vector<Field> fields;
    QStringList primaryKey;
    QString exportFilter;  // condition with one bound cut-off, or empty
    QString exportOrder;

    // Clears what never travels (local paths, transfer state); applied on both sides.
    void sanitize(Values& values) const;
    qsizetype indexOf(const QString& field) const;
    QStringList columnNames() const;
};

// A row or line that does not map onto its record.
class Undecodable : public std::exception {
public:
    explicit Undecodable(QString reason);
    QString reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_reason;
    std::string m_what;
};

// The nine record types in export order.
const std::vector<RecordType>& recordTypes();
const RecordType* recordType(const QString& tag);

// Database column values (in field order, as the database returned them) to a record.
Values fromColumns(const RecordType& type, const QList<QVariant>& columns);
// A decoded archive line to a record; the key "t" and unknown keys are ignored.
Values fromJson(const RecordType& type, const QJsonObject& line);
// The record as an archive line, tag included; absent optionals are left out.
QJsonObject toJson(const RecordType& type, const Values& values);
// The record's values as they are bound into the database (booleans as 0 or 1).
QList<QVariant> toColumns(const RecordType& type, const Values& values);

} // namespace tessarin::ArchiveRecordFormat
