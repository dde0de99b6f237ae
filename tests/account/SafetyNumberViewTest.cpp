/*
 * Tests the sheet on which a user compares a contact's safety number and marks it verified. Two
 * accounts register on a local test server and one adds the other, which yields a real contact
 * record with real keys. The sheet takes such a record, shows the number derived from it in twelve
 * groups, and chooses status, warning and button from the record's fields. Marking goes through
 * the model to the store, where the keys may have changed since the sheet was opened.
 */
#include "Tessarin/Contacts/SafetyNumberView.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Design/TextHead.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/account/AccountModelFixture.h"
#include "tests/support/DirectionScope.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tessarin::test {
namespace {

// Holds one server and two accounts. The server is declared first, so it is listening before the
// accounts are opened and is destroyed after them.
class SafetyNumberViewTest : public ::testing::Test {
protected:
    SafetyNumberViewTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    // Ann with Bob as a contact.
    ContactRecord befriend()
    {
        // Both models must be open before either registers, and Bob must be registered before Ann
        // can add him, since she does so by his user ID. The contact may turn up in her model
        // after addFriend has returned, hence the wait below.
        for (auto* user : {&ann, &bob})
            user->open(server.baseUrl());
        runTask(ann.model->registerAccount(QStringLiteral("i"), QStringLiteral("ann")));
        runTask(bob.model->registerAccount(QStringLiteral("i"), QStringLiteral("bob")));
        const UserID bobID = bob.model->identity()->userID;
        EXPECT_TRUE(runTask(ann.model->addFriend(bobID.hex())));
        EXPECT_TRUE(waitUntil([&] { return ann.model->contacts().contains(bobID); }));
        return ann.model->contacts().value(bobID);
    }

    testserver::TestServer server;
    AccountModelFixture ann;
    AccountModelFixture bob;
};

TEST_F(SafetyNumberViewTest, ShowsTwelveGroupsAndStatusByRecord)
{
    const ContactRecord bobContact = befriend();
    const QStringList groups = ann.model->safetyNumberGroups(bobContact);
    ASSERT_EQ(groups.size(), 12);

    // One row for each state of the sheet. The last row has both the verified mark and a change of
    // identity, and there the change wins: the warning shows and the button is offered again.
    struct Case {
        const char* what;
        bool verified;
        std::optional<qint64> changedAt;
        QString status;
        bool warning;
        bool verifyButton;
    };
    const Case cases[] = {
        {"unverified", false, std::nullopt, QStringLiteral("尚未验证"), false, true},
        {"verified", true, std::nullopt, QStringLiteral("已验证"), false, false},
        {"verified then changed", true, 1000, QStringLiteral("安全码已变更"), true, true},
    };
    for (const Case& c : cases) {
        ContactRecord record = bobContact;
        record.verified = c.verified;
        record.identityChangedAt = c.changedAt;
        SafetyNumberView view(ann.model.get(), record);
        EXPECT_EQ(view.size(), QSize(460, 480)) << c.what;
        EXPECT_EQ(view.statusLabel()->titleLabel()->text(), c.status) << c.what;
        // isVisibleTo asks whether the label would show if the view did, which works here although
        // the view is not shown.
        EXPECT_EQ(view.warningLabel()->isVisibleTo(&view), c.warning) << c.what;
        EXPECT_EQ(view.verifyButton()->isVisibleTo(&view), c.verifyButton) << c.what;
        EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("与 bob 的安全码"));
        ASSERT_EQ(view.digitLabels().size(), 12);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(view.digitLabels().at(i)->text(), groups.at(i));
        EXPECT_EQ(view.digitsBlock()->accessibleName(), QStringLiteral("安全码 ") + groups.join(u' '));
    }

    // Both sides read the same 60 digits.
    ContactRecord annAsSeenByBob;
    // Only the user ID and the two public keys are filled in, so the number must come out right
    // from these alone. It must also not depend on which side computes it, or the two could not
    // compare.
    annAsSeenByBob.userID = ann.model->identity()->userID;
    annAsSeenByBob.ikSigPub = ann.model->identity()->ikSig.publicKey().raw();
    annAsSeenByBob.ikDhPub = ann.model->identity()->ikDh.publicKey().raw();
    EXPECT_EQ(bob.model->safetyNumberGroups(annAsSeenByBob), groups);

    // A note of blanks is the name; an empty note is not.
    ContactRecord noted = bobContact;
    // The two blanks stand between the title's own two spaces, which makes four in a row. Trimming
    // the note or treating it as empty would bring back the username.
    noted.note = QStringLiteral("  ");
    EXPECT_EQ(SafetyNumberView(ann.model.get(), noted).titleLabel()->text(), QStringLiteral("与    的安全码"));
    noted.note = QString();
    EXPECT_EQ(SafetyNumberView(ann.model.get(), noted).titleLabel()->text(), QStringLiteral("与 bob 的安全码"));
    // A name with an override or right-to-left letters turns only itself around.
    for (const NameWithDirection& n : namesWithDirection()) {
        // The name goes in as a note, which takes the place of the username in the title.
        noted.note = n.name;
        EXPECT_TRUE(readsInOurDirection(SafetyNumberView(ann.model.get(), noted).titleLabel()->text(),
                                        QString::fromUtf8(" 的安全码")))
            << n.what;
    }
    // A name of any length from a server is shown by its head.
    ContactRecord huge = bobContact;
    // The title must hold the shortened name, not all 300000 characters.
    huge.username = QString(300000, QLatin1Char('n'));
    EXPECT_TRUE(SafetyNumberView(ann.model.get(), huge).titleLabel()->text() ==
                QStringLiteral("与 %1 的安全码").arg(textHead(huge.username, previewCharacterLimit, true)));
    EXPECT_EQ(SafetyNumberView::cells({}), QStringList(12, QStringLiteral("-----")));
}

// Bob's keys change while Ann reads the old number: her mark verifies nothing and the sheet
// shows the new number for her to compare; marking that one closes it.
TEST_F(SafetyNumberViewTest, MarksVerifiedOnlyForTheKeysShown)
{
    const ContactRecord bobContact = befriend();
    // Set beforehand so that the end of the test can see a successful mark clear it.
    ann.model->setBanner(AppBanner::danger(QStringLiteral("old notice")));
    SafetyNumberView view(ann.model.get(), bobContact);
    view.show();
    const QString oldDigits = view.digitsBlock()->accessibleName();

    // Only the signing key is replaced; the other public key is passed on as it was. That alone
    // must count as a changed identity and give a new number.
    const QByteArray newKey = QByteArray(32, '\x5a');
    // The change goes straight into the store while the view still holds the record it was opened
    // with. The outcome carries the former signing key.
    ASSERT_EQ(ann.model->store().pinContactIdentity(bobContact.userID, bobContact.username, newKey, bobContact.ikDhPub,
                                                    bobContact.dirVersion, bobContact.dirHead,
                                                    QDateTime::currentDateTimeUtc()),
              ChatStore::PinOutcome::identityChanged(bobContact.ikSigPub));
    // Read back from the store so that the expected groups come from the new key, as bobContact
    // still has the old one.
    const ContactRecord changed = *ann.model->store().fetchContact(bobContact.userID);
    const QStringList newGroups = ann.model->safetyNumberGroups(changed);

    // This click asks to verify the old keys. The wait ends when the digits change, and the checks
    // below make sure that the sheet stayed open and the stored contact unverified.
    QTest::mouseClick(view.verifyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.digitsBlock()->accessibleName() != oldDigits; }));
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(ann.model->store().fetchContact(bobContact.userID)->verified);
    EXPECT_EQ(view.digitsBlock()->accessibleName(), QStringLiteral("安全码 ") + newGroups.join(u' '));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(view.digitLabels().at(i)->text(), newGroups.at(i));
    EXPECT_EQ(view.statusLabel()->titleLabel()->text(), QStringLiteral("安全码已变更"));
    EXPECT_TRUE(view.warningLabel()->isVisible());
    EXPECT_TRUE(view.verifyButton()->isVisible());
    // A changed key is reported by status and warning, not as a failure.
    EXPECT_TRUE(view.failureLabel()->isHidden());

    // Now the shown keys match the stored ones, so the same button verifies and closes the sheet.
    QTest::mouseClick(view.verifyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view.isVisible(); }));
    EXPECT_EQ(view.result(), QDialog::Accepted);
    // Taken from the model's contact list rather than the store, so the mark must have reached
    // both the list and the record with the new key.
    const ContactRecord verified = ann.model->contacts().value(bobContact.userID);
    EXPECT_TRUE(verified.verified);
    EXPECT_EQ(verified.ikSigPub, newKey);
    EXPECT_FALSE(ann.model->banner().has_value());
}

TEST_F(SafetyNumberViewTest, EscapeClosesLikeClose)
{
    const ContactRecord bobContact = befriend();
    SafetyNumberView view(ann.model.get(), bobContact);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::keyClick(&view, Qt::Key_Escape);
    // A dialog's result is Rejected before it is closed too, so this line is what shows that
    // Escape closed it.
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.result(), QDialog::Rejected);
}

} // namespace
} // namespace tessarin::test
