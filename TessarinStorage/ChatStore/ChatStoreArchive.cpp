// The database side of the chat-history archive: walking the nine tables into JSON lines, and
// applying such lines back. The file around them is HistoryArchive's.
#include "TessarinStorage/Archive/ArchiveRecordFormat.h"
#include "TessarinStorage/Archive/HistoryArchiveError.h"
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QHash>
#include <QJsonDocument>
#include <QSet>

#include <vector>

#include <sqlite3.h>

namespace tessarin {

namespace {
namespace Format = ArchiveRecordFormat;

// Finds the counter by the line's tag and returns a pointer into `stats`, so it stays usable only
// while that object lives. Callers must test for null before they increment.
qint64* countOf(HistoryStats& stats, const QString& tag)
{
    if (tag == QLatin1String("message"))
        return &stats.messages;
    if (tag == QLatin1String("conversation"))
        return &stats.conversations;
    if (tag == QLatin1String("contact"))
        return &stats.contacts;
    if (tag == QLatin1String("groupOp"))
        return &stats.groupOps;
    if (tag == QLatin1String("attachment"))
        return &stats.attachments;
    if (tag == QLatin1String("favorite"))
        return &stats.favorites;
    return nullptr; // groupMember, momentEpochKey and profileAsset lines are not counted
}

// Picks the Qt type from the storage class SQLite reports for this value, not from the column's
// declared type. NULL becomes an invalid QVariant, which bindValue turns back into NULL.
QVariant columnValue(sqlite3_stmt* statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)),
                                 sqlite3_column_bytes(statement, index));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, index)),
                          sqlite3_column_bytes(statement, index));
    default:
        return {};
    }
}

// The tests run in order: null first, then text, then bytes. Whatever is left is bound as a 64-bit
// integer, so a new kind of value needs its own branch before the last one.
void bindValue(Statement& statement, int index, const QVariant& value)
{
    if (value.isNull())
        statement.bind(index, SqlNull{});
    else if (value.typeId() == QMetaType::QString)
        statement.bind(index, value.toString());
    else if (value.typeId() == QMetaType::QByteArray)
        statement.bind(index, value.toByteArray());
    else
        statement.bind(index, value.toLongLong());
}

std::string joined(const QStringList& parts, const QString& separator)
{
    return parts.join(separator).toStdString();
}

// Builds one "key = ?" test per primary key column and joins them with AND, so a composite key
// must match in full. A null key value matches no row, because "= NULL" is never true in SQL.
bool rowExists(Connection& connection, const Format::RecordType& type, const Format::Values& values)
{
    QStringList filter;
    for (const QString& key : type.primaryKey)
        filter.append(key + QStringLiteral(" = ?"));
    Statement statement =
        connection.prepare("SELECT 1 FROM " + type.table.toStdString() + " WHERE " + joined(filter, " AND "));
    int index = 0;
    // SQLite numbers parameters from 1, hence the increment before the bind. The keys are walked
    // in the same order as when the filter was built, so each value meets its own marker.
    for (const QString& key : type.primaryKey)
        bindValue(statement, ++index, values[type.indexOf(key)]);
    return statement.step();
}

// Expects `rows` to be at least 1, since the first group is always written. Two columns a and b
// with three rows give "INSERT INTO t (a, b) VALUES (?, ?), (?, ?), (?, ?)".
std::string insertText(const Format::RecordType& type, std::size_t rows)
{
    const QStringList columns = type.columnNames();
    QStringList markers;
    for (qsizetype i = 0; i < columns.size(); ++i)
        markers.append(QStringLiteral("?"));
    const std::string row = "(" + joined(markers, ", ") + ")";
    std::string text = "INSERT INTO " + type.table.toStdString() + " (" + joined(columns, ", ") + ") VALUES " + row;
    for (std::size_t more = 1; more < rows; ++more)
        text += ", " + row;
    return text;
}

// The parameter index runs on across the rows: with five columns, the second row starts at
// parameter 6. Each inner list must therefore hold exactly one value per column, in columnNames()
// order, or every later value shifts.
void insertRows(Connection& connection, const Format::RecordType& type, const std::vector<QList<QVariant>>& rows)
{
    Statement statement = connection.prepare(insertText(type, rows.size()));
    int index = 0;
    for (const QList<QVariant>& bound : rows) {
        for (const QVariant& value : bound)
            bindValue(statement, ++index, value);
    }
    statement.run();
}

void insertRow(Connection& connection, const Format::RecordType& type, const Format::Values& values)
{
    insertRows(connection, type, {Format::toColumns(type, values)});
}

// Separates a row that can be skipped from an error that must end the import. PendingRows and
// applyArchiveBody both decide by it.
bool isConstraintFailure(const DatabaseError& error)
{
    return error.kind() == DatabaseError::Kind::sqlite && error.code() == SQLITE_CONSTRAINT;
}

// A newer image for the user and kind replaces the stored one; the local copy goes, the
// retired blob (this device's own business) stays.
void mergeProfileAsset(Connection& connection, const Format::RecordType& type, const Format::Values& values)
{
    auto field = [&](const char* name) { return values[type.indexOf(QLatin1String(name))]; };
    auto blob = [](const QVariant& value) {
        return value.isNull() ? std::nullopt : std::optional(BlobID::fromBytes(value.toByteArray()));
    };
    const UserID userID = UserID::fromBytes(field("userID").toByteArray());
    const auto kind = *ProfileAssetRecord::kindFromText(field("kind").toString());
    std::optional<ProfileAssetRecord> stored = fetchRecordByKey<ProfileAssetRecord>(connection, userID, kind);
    // This insert goes straight to the table instead of through PendingRows, so a constraint
    // failure here reaches applyArchiveBody, which counts the line as skipped.
    if (!stored) {
        insertRow(connection, type, values);
        return;
    }
    const qint64 changedAt = field("changedAt").toLongLong();
    // On equal times the stored image wins: with 100 stored, a line with 100 changes nothing and
    // one with 101 replaces it. Applying the same archive twice is therefore harmless to this row.
    if (stored->changedAt >= changedAt)
        return;
    stored->blobID = blob(field("blobID"));
    stored->descriptor = field("descriptor").isNull() ? std::nullopt : std::optional(field("descriptor").toByteArray());
    stored->changedAt = changedAt;
    stored->updatedAt = field("updatedAt").toLongLong();
    stored->localPath.reset();
    saveRecord(connection, *stored);
}

// What an import added to conversations this device already had: their list previews and
// activity must follow a newest message that came only now (a relogin that kept the history).
struct KeptConversations {
    QSet<QByteArray> existing;           // conversation rows the archive did not replace
    QHash<QByteArray, QSet<QByteArray>> added; // message ids imported, by conversation
};

// New rows of one table, inserted up to 64 to a statement: each statement that writes the message
// table inside the transaction has its full-text tables write out what they hold, so a statement
// a row wrote them once a message. A statement that breaks a constraint inserts none of its rows;
// they are then inserted one at a time and the failing one skipped, as a row alone would be.
class PendingRows {
public:
    // With 150 new messages in a row, two full statements of 64 go out and the last 22 wait for
    // the next flush.
    static constexpr std::size_t rowsPerStatement = 64;

    // Keeps references only, so the connection, the counters and `kept` must outlive this object.
    // Nothing is flushed on destruction; the owner has to call flush() itself.
    PendingRows(Connection& connection, HistoryStats& stats, KeptConversations& kept)
        : m_connection(connection), m_stats(stats), m_kept(kept)
    {
    }

    // Rows of another table are inserted after these, which they may refer to.
    void add(const Format::RecordType& type, Format::Values values)
    {
        // Types are compared by address, and flush() reads m_type, so the waiting rows must be
        // written before m_type changes. The record type passed in has to stay alive until its
        // rows are flushed.
        if (m_type != &type)
            flush();
        m_type = &type;
        m_columns.push_back(Format::toColumns(type, values));
        m_values.push_back(std::move(values));
        if (m_values.size() == rowsPerStatement)
            flush();
    }

    void flush()
    {
        // Also covers the very first add(), when m_type is still null.
        if (m_values.empty())
            return;
        try {
            insertRows(m_connection, *m_type, m_columns);
            // Counted only once the whole statement has succeeded. When it fails, none of its rows
            // has been counted yet, so the retry row by row counts nothing twice.
            for (const Format::Values& values : m_values)
                inserted(values);
        } catch (const DatabaseError& error) {
            if (!isConstraintFailure(error))
                throw;
            // A single bad row or a duplicate within the batch brings all the rows here. If a
            // message came twice, the first copy is stored and the second is then found by
            // rowExists.
            for (const Format::Values& values : m_values)
                insertAlone(values);
        }
        m_values.clear();
        m_columns.clear();
    }

private:
    Connection& m_connection;
    HistoryStats& m_stats;
    KeptConversations& m_kept;
    // The type shared by all waiting rows; null until the first add().
    const Format::RecordType* m_type = nullptr;
    // Parallel to m_columns: the same index is the same row. These values serve the key lookups
    // and the bookkeeping, while m_columns holds what is bound. Both must be filled and cleared
    // together.
    std::vector<Format::Values> m_values;
    std::vector<QList<QVariant>> m_columns;

    QByteArray field(const Format::Values& values, const char* name) const
    {
        return values[m_type->indexOf(QLatin1String(name))].toByteArray();
    }

    // Runs only for rows that are really in the table, so the counts and kept.added hold no
    // skipped or already stored row.
    void inserted(const Format::Values& values)
    {
        if (m_type->tag == QLatin1String("message"))
            m_kept.added[field(values, "convID")].insert(field(values, "msgID"));
        if (qint64* count = countOf(m_stats, m_type->tag))
            ++*count;
    }

    // A row the statement before it in the archive already stored is kept, as one found stored.
    void insertAlone(const Format::Values& values)
    {
        if (rowExists(m_connection, *m_type, values)) {
            // The row counts as existing from here on, so bringKeptConversationsForward will
            // consider it if messages were added to it.
            if (m_type->tag == QLatin1String("conversation"))
                m_kept.existing.insert(field(values, "convID"));
            return;
        }
        try {
            insertRow(m_connection, *m_type, values);
        } catch (const DatabaseError& error) {
            if (!isConstraintFailure(error))
                throw;
            // Handled here rather than thrown on, because the failing row may belong to a much
            // earlier line than the one being applied. An exception would also abandon the rows
            // still waiting behind it.
            ++m_stats.skippedLines;
            return;
        }
        inserted(values);
    }
};

// Applies one body line: a new row waits in `pending`. Throws Undecodable or ArchiveError for a
// line that is not one of ours.
void applyLine(Connection& connection, QByteArrayView line, PendingRows& pending, KeptConversations& kept)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    const QJsonValue tag = document.object().value(QLatin1String("t"));
    // An empty line fails to parse as well, so it ends up among the skipped lines.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !tag.isString())
        throw Format::Undecodable(QStringLiteral("line is not a tagged JSON object"));
    const Format::RecordType* type = Format::recordType(tag.toString());
    if (!type)
        throw HistoryArchive::ArchiveError::invalidRecordType();

    Format::Values values = Format::fromJson(*type, document.object());
    // Done before the lookup and the insert, so both work on the sanitized values.
    type->sanitize(values);
    if (type->tag == QLatin1String("profileAsset")) {
        // The merge writes at once, so rows from earlier lines go in first and the archive's order
        // is kept.
        pending.flush();
        mergeProfileAsset(connection, *type, values);
        return;
    }
    // A stored row wins over the archive's and is not counted. The lookup sees only the table, not
    // rows still waiting in `pending`; a repeat among those is settled by insertAlone.
    if (rowExists(connection, *type, values)) {
        if (type->tag == QLatin1String("conversation"))
            kept.existing.insert(values[type->indexOf(QLatin1String("convID"))].toByteArray());
        return;
    }
    pending.add(*type, std::move(values));
}

// Needs every pending row flushed first, since `kept.added` is filled as rows are inserted and the
// newest message is read from the table.
void bringKeptConversationsForward(Connection& connection, const KeptConversations& kept)
{
    for (auto it = kept.added.cbegin(); it != kept.added.cend(); ++it) {
        // Conversations this import inserted itself keep what their archive row gave them.
        if (!kept.existing.contains(it.key()))
            continue;
        const ConversationID convID = ConversationID::fromBytes(it.key());
        const auto newest = connection.fetchOne(
            "SELECT msgID, sentAt FROM message WHERE convID = ? ORDER BY sentAt DESC, msgID DESC LIMIT 1",
            [](const Statement& s) { return std::pair(s.get<QByteArray>(0), s.get<qint64>(1)); }, convID);
        // If the newest message was here before the import, the older ones added behind it change
        // nothing. With a stored message at 100, imports up to 90 stop here, while one at 120 goes
        // on.
        if (!newest || !it.value().contains(newest->first))
            continue;
        recomputeConversationPreview(connection, convID);
        // MAX keeps activity from moving backwards: a conversation at 500 whose newest message is
        // from 300 stays at 500.
        connection.execute("UPDATE conversation SET lastActivityAt = MAX(lastActivityAt, ?) WHERE convID = ?",
                           newest->second, convID);
    }
}
} // namespace

// Appends one compact JSON line per row to `body`, table by table in recordTypes() order, which is
// also the order in which the import applies them. On an exception, `body` keeps the lines
// appended so far.
HistoryStats ChatStore::writeArchiveBody(qint64 cutOff, bool includeFavorites, QByteArray& body,
                                         const HistoryArchive::Progress& progress, std::stop_token stop) const
{
    return read([&](Connection& connection) {
        HistoryStats stats;
        qint64 written = 0;
        for (const Format::RecordType& type : Format::recordTypes()) {
            if (type.tag == QLatin1String("favorite") && !includeFavorites)
                continue;
            std::string sql = "SELECT " + joined(type.columnNames(), ", ") + " FROM " + type.table.toStdString();
            if (!type.exportFilter.isEmpty())
                sql += " WHERE " + type.exportFilter.toStdString();
            sql += " ORDER BY " + type.exportOrder.toStdString();
            Statement statement = connection.prepare(sql);
            // A type's filter must contain exactly one parameter, the cut-off; a type without a
            // filter is exported whole and has nothing to bind.
            if (!type.exportFilter.isEmpty())
                statement.bind(1, cutOff);
            qint64* count = countOf(stats, type.tag);
            while (statement.step()) {
                if (stop.stop_requested())
                    throw OperationCancelled();
                QList<QVariant> columns;
                for (int i = 0; i < statement.columnCount(); ++i)
                    columns.append(columnValue(statement.handle(), i));
                Format::Values values;
                try {
                    values = Format::fromColumns(type, columns);
                } catch (const Format::Undecodable& undecodable) {
                    // An unreadable stored row ends the export with an error naming its table,
                    // whereas the import skips a line it cannot decode.
                    throw DatabaseError::decoding(type.table + u'.' + undecodable.reason());
                }
                type.sanitize(values);
                // Compact output has no line breaks of its own, and those inside strings are
                // escaped, so the newline added next reliably ends the record.
                body += QJsonDocument(Format::toJson(type, values)).toJson(QJsonDocument::Compact);
                body += '\n';
                if (count)
                    ++*count;
                // Counts rows of every type, including those without a counter, so the progress
                // figure can exceed the sum of the stats.
                ++written;
                if (progress)
                    progress(written);
            }
        }
        return stats;
    });
}

HistoryStats ChatStore::applyArchiveBody(const QByteArray& body, const HistoryArchive::Progress& progress,
                                         std::stop_token stop)
{
    // The whole import runs in one write call, with `stats` and `kept` declared before `pending`,
    // which refers to both. Cancelling or a database error other than a constraint failure leaves
    // through it as an exception.
    return write([&](Connection& connection) {
        HistoryStats stats;
        KeptConversations kept;
        PendingRows pending(connection, stats, kept);
        qint64 handled = 0;
        qsizetype position = 0;
        while (position < body.size()) {
            if (stop.stop_requested())
                throw OperationCancelled();
            qsizetype end = body.indexOf('\n', position);
            // The last line may lack its newline. For "a\nb" the second search finds nothing, the
            // line runs to the end, and `position` becomes 4, past the size of 3, which ends the
            // loop.
            if (end < 0)
                end = body.size();
            const QByteArrayView line(body.constData() + position, end - position);
            position = end + 1;
            try {
                applyLine(connection, line, pending, kept);
            } catch (const Format::Undecodable&) {
                // Only this line is lost; rows already waiting in `pending` stay there and the
                // loop goes on.
                ++stats.skippedLines;
            } catch (const HistoryArchive::ArchiveError&) {
                ++stats.skippedLines;
            } catch (const DatabaseError& error) {
                // A row that breaks a constraint is skipped; anything else ends the import.
                if (!isConstraintFailure(error))
                    throw;
                ++stats.skippedLines;
            }
            // Skipped lines and rows still waiting count too, so progress tells how many lines
            // were read, not how many rows were stored.
            ++handled;
            if (progress)
                progress(handled);
        }
        // Writes the last, partly filled batch. It must come before the next call, which would
        // otherwise miss those messages, and before `stats` is returned, which would lack their
        // counts.
        pending.flush();
        bringKeptConversationsForward(connection, kept);
        return stats;
    });
}

} // namespace tessarin
