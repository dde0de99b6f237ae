// A contact's private note, star and tags. The note lives in the contact row, the star and tags
// in `contactPreference`; a contact without a row there is not starred and has no tags.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tessarin {

namespace {
constexpr qsizetype maximumTags = 20;
// Measured with UserCharacters::count, not QString::size, which counts UTF-16 units.
constexpr qsizetype maximumTagCharacters = 32;

using PreferencesError = ContactPreferencesError;

// Throws on anything but an array of strings instead of skipping the bad parts. setContactStarred
// writes back the tags it has read, so a lenient reader would turn a damaged value into lost tags.
QStringList tagsFromJson(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw DatabaseError::decoding(QStringLiteral("contactPreference.tags"));
    QStringList tags;
    for (const QJsonValue& tag : document.array()) {
        if (!tag.isString())
            throw DatabaseError::decoding(QStringLiteral("contactPreference.tags"));
        tags.append(tag.toString());
    }
    return tags;
}

QString tagsToJson(const QStringList& tags)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tags)).toJson(QJsonDocument::Compact));
}

ContactPreferences readPreferences(const Statement& s)
{
    return {s.get<UserID>("userID"), s.get<bool>("starred"), tagsFromJson(s.get<QString>("tags"))};
}

// An empty result only says that there is no preference row, not that the contact is missing.
// Callers tell the two apart with contactExists or requireContact and fill in defaults themselves.
std::optional<ContactPreferences> fetchPreferences(Connection& connection, const UserID& userID)
{
    return connection.fetchOne("SELECT * FROM contactPreference WHERE userID = ?", &readPreferences, userID);
}

bool contactExists(Connection& connection, const UserID& userID)
{
    return connection.fetchValue<qint64>("SELECT 1 FROM contact WHERE userID = ?", userID).has_value();
}

void requireContact(Connection& connection, const UserID& userID)
{
    if (!contactExists(connection, userID))
        throw PreferencesError(PreferencesError::Kind::contactNotFound);
}

// The save rule for a preferences row.
void savePreferences(Connection& connection, const ContactPreferences& preferences)
{
    // Writes the whole row, so a caller that changes one field must first read the other and pass
    // it along.
    const QString tags = tagsToJson(preferences.tags);
    connection.execute("UPDATE contactPreference SET userID = ?, starred = ?, tags = ? WHERE userID = ?",
                       preferences.userID, preferences.starred, tags, preferences.userID);
    // SQLite counts the rows an UPDATE matched, even when their values stay the same, so zero
    // means that the row does not exist yet. The check must come right after the UPDATE.
    if (connection.changes() == 0) {
        connection.execute("INSERT INTO contactPreference(userID, starred, tags) VALUES(?, ?, ?)", preferences.userID,
                           preferences.starred, tags);
    }
}

// Trimmed, without empty or repeated tags, in the given order; then checked against the limits.
QStringList cleanedTags(const QStringList& tags)
{
    QStringList kept;
    for (const QString& tag : tags) {
        const QString trimmed = tag.trimmed();
        // Canonically equivalent spellings count as the same tag.
        const QString canonical = trimmed.normalized(QString::NormalizationForm_C);
        // Compares normalized forms but keeps the first spelling as typed, apart from the
        // trimming. Case still matters. The tags " a ", "a", "" and "b" become "a" and "b".
        const bool repeated = std::any_of(kept.cbegin(), kept.cend(), [&](const QString& k) {
            return k.normalized(QString::NormalizationForm_C) == canonical;
        });
        if (!trimmed.isEmpty() && !repeated)
            kept.append(trimmed);
    }
    // Checked after cleaning, so blanks and repeats do not count: 25 tags of which 6 are repeats
    // leave 19 and pass.
    if (kept.size() > maximumTags)
        throw PreferencesError(PreferencesError::Kind::tooManyTags);
    for (const QString& tag : kept) {
        if (UserCharacters::count(tag) > maximumTagCharacters)
            throw PreferencesError(PreferencesError::Kind::tagTooLong);
    }
    return kept;
}
} // namespace

ContactPreferences ChatStore::contactPreferences(const UserID& userID) const
{
    return read([&](Connection& connection) {
        // A missing contact throws here, while observeContactPreferences reports it as nullopt, so
        // an observer can go on when a contact is removed.
        requireContact(connection, userID);
        return fetchPreferences(connection, userID).value_or(ContactPreferences{userID, false, {}});
    });
}

std::unique_ptr<ValueObservation<std::optional<ContactPreferences>>>
ChatStore::observeContactPreferences(const UserID& userID) const
{
    // Watches contact too, because adding or removing the contact changes the result even when
    // contactPreference is untouched.
    return observe<std::optional<ContactPreferences>>(
        {"contact", "contactPreference"}, [userID](Connection& connection) -> std::optional<ContactPreferences> {
            if (!contactExists(connection, userID))
                return std::nullopt;
            return fetchPreferences(connection, userID).value_or(ContactPreferences{userID, false, {}});
        });
}

std::unique_ptr<ValueObservation<std::vector<ContactPreferences>>> ChatStore::observeAllContactPreferences() const
{
    return observe<std::vector<ContactPreferences>>({"contactPreference"}, [](Connection& connection) {
        // Lists only contacts that have a preference row, so callers must treat an absent contact
        // as having the defaults.
        return connection.fetchAll("SELECT * FROM contactPreference", &readPreferences);
    });
}

void ChatStore::updateContactNoteAndTags(const UserID& userID, const std::optional<QString>& note,
                                         const QStringList& tags)
{
    // Validation comes before the pool: a bad request fails the same way on a closed store.
    const QStringList cleaned = cleanedTags(tags);
    std::optional<QString> trimmedNote = note ? std::optional(note->trimmed()) : std::nullopt;
    // A note of nothing but whitespace is stored as NULL, the same as passing no note, so either
    // one clears it.
    if (trimmedNote && trimmedNote->isEmpty())
        trimmedNote.reset();

    write([&](Connection& connection) {
        requireContact(connection, userID);
        connection.execute("UPDATE contact SET note = ? WHERE userID = ?", trimmedNote, userID);
        // The star is read back because savePreferences would otherwise overwrite it. Reading and
        // saving in the same write keeps another change from slipping in between.
        const bool starred = fetchPreferences(connection, userID).value_or(ContactPreferences{}).starred;
        savePreferences(connection, ContactPreferences{userID, starred, cleaned});
    });
}

void ChatStore::setContactStarred(bool starred, const UserID& userID)
{
    write([&](Connection& connection) {
        requireContact(connection, userID);
        // The counterpart of updateContactNoteAndTags: here the stored tags are carried over and
        // only the star changes. They are not cleaned or checked against the limits again.
        QStringList tags = fetchPreferences(connection, userID).value_or(ContactPreferences{}).tags;
        savePreferences(connection, ContactPreferences{userID, starred, std::move(tags)});
    });
}

// Stores the note exactly as given, without the trimming done by updateContactNoteAndTags, and
// nullopt writes NULL. A missing contact raises ContactNoteError here rather than
// ContactPreferencesError, so callers have to catch a different type.
void ChatStore::setContactNote(const UserID& userID, const std::optional<QString>& note)
{
    write([&](Connection& connection) {
        if (!contactExists(connection, userID))
            throw ContactNoteError();
        connection.execute("UPDATE contact SET note = ? WHERE userID = ?", note, userID);
    });
}

} // namespace tessarin
