// A contact's note, star and tags: cleaning and limits, keeping each other's fields, and errors.
#include "tests/storage/FamilyHelpers.h"

namespace tessarin::test {
namespace {

// Checks the store two ways: through its own read calls and observations, and through a raw
// connection that looks at the contact and contactPreference tables directly. Most tests first
// store a contact, since a user without a contact row is refused. The note sits in the contact
// table, while star and tags are read together as ContactPreferences, so the tests change one part
// and check that the others stay. Refusals go through preferencesError, which lets one comparison
// cover both success and failure.
class ChatStoreContactPreferencesTest : public StoreFixture {
protected:
    // Reads past the store, so a test sees the column itself. For a stored contact, a cleared note
    // comes back as nullopt, distinct from a note made of spaces.
    std::optional<QString> storedNote(const UserID& user)
    {
        return rawConnection()->fetchValue<QString>("SELECT note FROM contact WHERE userID = ?", user);
    }

    // nullopt means that the call returned normally. Exceptions of another type are not caught
    // here and fail the test.
    template <typename Call>
    std::optional<ContactPreferencesError::Kind> preferencesError(Call&& call)
    {
        try {
            call();
        } catch (const ContactPreferencesError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

// The tags are all distinct, so the count passed in is also the count left after cleaning:
// numberedTags(20) gives tag0 to tag19.
QStringList numberedTags(int count)
{
    QStringList tags;
    for (int i = 0; i < count; ++i)
        tags.append(QStringLiteral("tag%1").arg(i));
    return tags;
}

TEST_F(ChatStoreContactPreferencesTest, TagsAreTrimmedDeduplicatedAndKeptInOrder)
{
    const UserID user = storeContact(*store);
    // "é" precomposed and decomposed are the same tag; letter case makes another one.
    store->updateContactNoteAndTags(user, std::nullopt,
                                    {" a ", "a", "", "\n", "b", "A", QStringLiteral("\u00e9"), QStringLiteral("e\u0301")});
    // Eight entries leave four: " a " and "a" merge after trimming, and "" and "\n" drop out.
    // QString compares code units, so this also shows that the precomposed form is the one kept.
    EXPECT_EQ(store->contactPreferences(user).tags, (QStringList{"a", "b", "A", QStringLiteral("\u00e9")}));
}

TEST_F(ChatStoreContactPreferencesTest, LimitsCountTagsAfterCleaningAndCharactersAsSeen)
{
    const UserID user = storeContact(*store);
    const QString thumbs = QStringLiteral("👍🏽");      // two code points, one character
    const QString family = QStringLiteral("👨‍👩‍👧"); // joined sequence, one character
    QStringList reducing = numberedTags(20);
    // Brings the list to 25 entries, but three repeat earlier tags once trimmed and two are blank,
    // which leaves exactly the 20 allowed.
    reducing << "tag0" << " tag1 " << "" << "  " << "tag2";
    struct Case {
        const char* name;
        QStringList tags;
        std::optional<ContactPreferencesError::Kind> error;
    };
    // The rows sit on both sides of each limit: 20 tags pass and 21 fail, 32 characters pass and
    // 33 fail. The 32 emoji hold 16 × 2 + 16 × 5 = 112 code points, so counting code points would
    // refuse them. "both faults" has 21 tags, one of them too long, and fixes that the number of
    // tags is reported first.
    const Case cases[] = {
        {"21 distinct", numberedTags(21), ContactPreferencesError::Kind::tooManyTags},
        {"25 reducing to 20", reducing, std::nullopt},
        {"32 characters", {QString(32, u'x')}, std::nullopt},
        {"33 characters", {QString(33, u'x')}, ContactPreferencesError::Kind::tagTooLong},
        {"32 emoji", {thumbs.repeated(16) + family.repeated(16)}, std::nullopt},
        {"33 emoji", {thumbs.repeated(33)}, ContactPreferencesError::Kind::tagTooLong},
        {"both faults", numberedTags(20) << QString(40, u'y'), ContactPreferencesError::Kind::tooManyTags},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preferencesError([&] { store->updateContactNoteAndTags(user, QStringLiteral("kept?"), c.tags); }),
                  c.error);
        if (c.error) // nothing was written
            EXPECT_NE(storedNote(user), QStringLiteral("kept?"));
        else
            EXPECT_EQ(storedNote(user), QStringLiteral("kept?"));
        // Every case must start without the note. Otherwise "33 characters" would find the "kept?"
        // stored by "32 characters", and the check that nothing was written would fail.
        store->setContactNote(user, std::nullopt);
    }
}

TEST_F(ChatStoreContactPreferencesTest, StarAndTagsKeepEachOther)
{
    const UserID user = storeContact(*store);
    // A contact that never had preferences set reads as unstarred and untagged, not as an error.
    EXPECT_EQ(store->contactPreferences(user), (ContactPreferences{user, false, {}}));
    store->updateContactNoteAndTags(user, std::nullopt, {"x", "y"});
    store->setContactStarred(true, user);
    EXPECT_EQ(store->contactPreferences(user), (ContactPreferences{user, true, {"x", "y"}}));
    store->updateContactNoteAndTags(user, std::nullopt, {"z"});
    // The new list replaces the old one whole: x and y are gone, and the star set before stays.
    EXPECT_EQ(store->contactPreferences(user), (ContactPreferences{user, true, {"z"}}));
}

TEST_F(ChatStoreContactPreferencesTest, BlankNotesDifferBetweenTheTwoNoteOperations)
{
    const UserID user = storeContact(*store);
    store->updateContactNoteAndTags(user, QStringLiteral("  "), {});
    EXPECT_EQ(storedNote(user), std::nullopt);
    store->updateContactNoteAndTags(user, QStringLiteral("  friend\n"), {});
    EXPECT_EQ(storedNote(user), QStringLiteral("friend"));
    // setContactNote stores its text untrimmed, so two spaces stay two spaces, where the combined
    // update above turned them into no note.
    store->setContactNote(user, QStringLiteral("  "));
    EXPECT_EQ(storedNote(user), QStringLiteral("  "));
    store->setContactNote(user, std::nullopt);
    EXPECT_EQ(storedNote(user), std::nullopt);
}

TEST_F(ChatStoreContactPreferencesTest, UnknownContactIsRefusedAndObservedAsNothing)
{
    const UserID stranger = UserID::random();
    using Kind = ContactPreferencesError::Kind;
    EXPECT_EQ(preferencesError([&] { store->contactPreferences(stranger); }), Kind::contactNotFound);
    EXPECT_EQ(preferencesError([&] { store->setContactStarred(true, stranger); }), Kind::contactNotFound);
    EXPECT_EQ(preferencesError([&] { store->updateContactNoteAndTags(stranger, std::nullopt, {"a"}); }),
              Kind::contactNotFound);
    // This operation reports its own error type, so preferencesError would not catch it.
    EXPECT_THROW(store->setContactNote(stranger, QStringLiteral("n")), ContactNoteError);
    // The refused star and tag calls must not leave a preference row behind.
    EXPECT_EQ(rawConnection()->fetchValue<qint64>("SELECT count(*) FROM contactPreference"), 0);
    EXPECT_EQ(ContactPreferencesError(Kind::tooManyTags).description(), QStringLiteral("最多可设置 20 个标签"));

    auto observation = store->observeContactPreferences(stranger);
    // Observing an unknown contact does not throw as reading does; its first value is nullopt.
    EXPECT_EQ(nextValue(*observation), std::nullopt);
}

TEST_F(ChatStoreContactPreferencesTest, ObservationsFollowChangesAndDeletedContacts)
{
    const UserID user = storeContact(*store);
    const UserID other = storeContact(*store);
    auto one = store->observeContactPreferences(user);
    auto all = store->observeAllContactPreferences();
    EXPECT_EQ(nextValue(*one), (ContactPreferences{user, false, {}}));
    // The full list holds only contacts with stored preferences, so it starts empty although two
    // contacts exist, while the observation of one contact delivers defaults.
    EXPECT_TRUE(nextValue(*all).empty());

    store->setContactStarred(true, user);
    EXPECT_EQ(nextValue(*one), (ContactPreferences{user, true, {}}));
    EXPECT_EQ(nextValue(*all), (std::vector<ContactPreferences>{{user, true, {}}}));
    store->setContactStarred(true, other);
    EXPECT_EQ(nextValue(*all).size(), 2u);

    // Deleting the contact takes its preferences with it.
    auto db = rawConnection();
    // SQLite enforces foreign keys per connection, so this raw connection turns them on itself;
    // the delete reaches contactPreference only through them.
    db->execute("PRAGMA foreign_keys = ON");
    db->execute("DELETE FROM contact WHERE userID = ?", user);
    EXPECT_EQ(db->fetchValue<qint64>("SELECT count(*) FROM contactPreference WHERE userID = ?", user), 0);
}

} // namespace
} // namespace tessarin::test
