#include "tools/screenshot-tour/ContactsTour.h"

#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Contacts/FileTransferAssistantAvatar.h"
#include "Tessarin/Contacts/NewConversationSheet.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Contacts/SearchField.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/SearchModel.h"
#include "Tessarin/Shell/MainWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPainter>

namespace tessarin {

namespace {

void waitBriefly(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// Group pictures of one to nine members side by side, and the assistant's icon.
class AvatarBoard : public QWidget {
public:
    AvatarBoard() { resize(10 * 70 + 10, 90); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), DesignTokens::contentBackground().in(this));
        for (int n = 1; n <= 9; ++n) {
            QList<UserID> members;
            for (int i = 0; i < n; ++i)
                members.append(UserID::fromBytes(QByteArray(16, char(n * 16 + i))));
            m_source.paintMosaic(p, QRectF(10 + (n - 1) * 70, 15, 60, 60), members, 5);
        }
        FileTransferAssistantAvatar::paint(p, QRectF(10 + 9 * 70, 15, 60, 60), std::nullopt);
    }

private:
    ConversationAvatarSource m_source{nullptr};
};

std::vector<ContactRecord> sampleContacts(int count)
{
    const QStringList names{QStringLiteral("陈小雨"), QStringLiteral("李明"), QStringLiteral("王芳"), QStringLiteral("赵磊"),
                            QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("周杰"), QStringLiteral("吴敏")};
    std::vector<ContactRecord> contacts;
    for (int i = 0; i < count; ++i) {
        ContactRecord c;
        c.userID = UserID::fromBytes(QByteArray(16, char(0x40 + i)));
        c.username = names[i % names.size()] + (i >= names.size() ? QString::number(i) : QString());
        contacts.push_back(c);
    }
    return contacts;
}

} // namespace

void shootContactsScreens(const TourShot& shoot, MainWindow* window, AppModel* model)
{
    // The list inside the window: pin the first conversation, then fold and unfold the section.
    ConversationListView* list = window->findChild<ConversationListView*>();
    if (list && !model->conversations().empty()) {
        const ConversationID first = model->conversations().back().convID;
        model->toggleConversationPinned(first);
        waitBriefly([&] {
            for (const ConversationRecord& c : model->conversations())
                if (c.convID == first)
                    return c.pinned;
            return false;
        });
        model->setSelectedConversation(std::nullopt);
        if (list->collapsedPinned())
            list->toggleCollapsedPinned();
        shoot(QStringLiteral("contacts-01-list-pinned-open"), window);
        list->toggleCollapsedPinned();
        shoot(QStringLiteral("contacts-02-list-pinned-folded"), window);
        list->toggleCollapsedPinned();
        model->toggleConversationPinned(first);

        list->searchField()->lineEdit()->insert(QStringLiteral("饭"));
        waitBriefly([&] { return !model->search().isSearching(); });
        shoot(QStringLiteral("contacts-03-list-search-hits"), window);
        list->searchField()->lineEdit()->insert(QStringLiteral("没有这个"));
        waitBriefly([&] { return !model->search().isSearching(); });
        shoot(QStringLiteral("contacts-04-list-search-nothing"), window);
        model->search().clear();
    }
    {
        ConversationListView empty(nullptr, [] {});
        empty.resize(260, 500);
        empty.show();
        shoot(QStringLiteral("contacts-05-list-empty"), &empty);
    }
    {
        NewConversationSheet sheet(model);
        sheet.show();
        shoot(QStringLiteral("contacts-06-add-friend"), &sheet);
        if (model->identity())
            sheet.field()->setText(model->identity()->userID.hex());
        shoot(QStringLiteral("contacts-07-add-friend-own-id"), &sheet);
    }
    {
        const std::vector<ContactRecord> contacts = sampleContacts(12);
        NewGroupSheet sheet(contacts, NewGroupSheet::Mode::create, {contacts[1].userID, contacts[4].userID}, {});
        sheet.show();
        shoot(QStringLiteral("contacts-08-new-group"), &sheet);
        NewGroupSheet members(contacts, NewGroupSheet::Mode::addMembers, {}, {});
        members.setQuery(QStringLiteral("没有"));
        members.show();
        shoot(QStringLiteral("contacts-09-add-members-no-match"), &members);
    }
    {
        AvatarBoard board;
        board.show();
        shoot(QStringLiteral("contacts-10-avatars"), &board);
    }
}

} // namespace tessarin
