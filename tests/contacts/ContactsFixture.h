/*
 * Gives the contact and conversation tests a signed-in model on settings of their own, with
 * helpers that write to its store and bring the model up to date. SetUp redirects and clears the
 * settings before the model is made, so a view built later starts unfolded or folded by its own
 * default. Conversations go in through store(), which waits until the model lists them, while
 * contacts need reloadContacts() after contact(). pixel() and near() check painted colours.
 */
#pragma once

#include "tests/model/ModelFixture.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QImage>
#include <QSettings>
#include <QWidget>

namespace tessarin::test {

// A model over the fake engine, signed in, with helpers to store conversations and contacts.
class ContactsFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        // The list's folding flag lives in the user settings: keep them in the test's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path() + QStringLiteral("/settings"));
        // setPath affects only QSettings objects made after it, so it comes before this clear and
        // before any view reads its flag.
        QSettings().clear();
        makeModel();
        registerReady();
    }

    UserID me() const { return model->identity()->userID; }

    ConversationRecord conversation(const QString& title, bool pinned = false, qint64 at = 1'700'000'000'000)
    {
        ConversationRecord record = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt, at);
        record.title = title;
        record.pinned = pinned;
        return record;
    }

    void store(const std::vector<ConversationRecord>& records)
    {
        for (const ConversationRecord& record : records)
            model->store().saveConversation(record);
        // The records must be new to the model: the list has to grow by their number, or the wait
        // runs out.
        const size_t expected = model->conversations().size() + records.size();
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() >= expected; }));
    }

    ContactRecord contact(const QString& username, std::optional<QString> note = std::nullopt,
                          std::optional<UserID> id = std::nullopt)
    {
        const UserID user = id.value_or(UserID::random());
        model->store().pinContactIdentity(user, username, QByteArray(32, 'a'), QByteArray(32, 'b'), std::nullopt,
                                          std::nullopt, QDateTime::currentDateTimeUtc());
        if (note)
            model->store().setContactNote(user, note);
        // Read back from the store, so the result holds the note that was set after the pin.
        return *model->store().fetchContact(user);
    }

    void reloadContacts() { runTask(model->reloadContacts()); }

    // Lets store work a screen started and forgot (a pin toggle's reload) end before the model does.
    static void drain()
    {
        // Several rounds, because an event handled here may start pool work, and that work may
        // post another event.
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    static QColor pixel(QWidget* widget, QPoint at)
    {
        // The grab is in device pixels: at a ratio of 2 the point (10, 5) reads pixel (20, 10).
        const QImage image = widget->grab().toImage();
        const double dpr = image.devicePixelRatio();
        return image.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
    }
};

inline bool near(const QColor& c, int r, int g, int b, int tolerance = 2)
{
    // Alpha is not compared. With a tolerance of 2, a red of 18 accepts 16 to 20.
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance && std::abs(c.blue() - b) <= tolerance;
}

} // namespace tessarin::test
