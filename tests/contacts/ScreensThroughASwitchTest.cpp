#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Contacts/NewConversationSheet.h"
#include "Tessarin/Design/AppIconView.h"
#include "tests/support/SwitchedScreens.h"

#include <QCryptographicHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tessarin::test {
namespace {

// What a screen draws its texts and icons in: each label's text colour, each button's text colour
// and style sheet, and each icon as drawn.
QStringList screenInkColours(QWidget& screen)
{
    QCoreApplication::processEvents();
    QStringList colours;
    for (QWidget* widget : screen.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&screen))
            continue;
        if (qobject_cast<QLabel*>(widget))
            colours << widget->objectName() + QLatin1Char('=') + widget->palette().color(QPalette::WindowText).name(QColor::HexArgb);
        if (qobject_cast<QPushButton*>(widget))
            colours << widget->objectName() + QLatin1Char('=') + widget->palette().color(QPalette::ButtonText).name(QColor::HexArgb);
        if (qobject_cast<AppIconView*>(widget)) {
            const QImage drawn = widget->grab().toImage();
            colours << QString::fromLatin1(
                QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(drawn.constBits()), drawn.sizeInBytes()),
                                         QCryptographicHash::Sha1)
                    .toHex());
        }
    }
    return colours;
}

class ScreensThroughASwitchTest : public ContactsFixture {};

// Screens that stay open while the appearance switches look like ones opened after it: the info
// panel's names and 添加 kept the old appearance's grey (invisible on the new background, and a
// kept panel is only shown again, not rebuilt), as did the empty list's texts and the red of a
// refused add.
TEST_F(ScreensThroughASwitchTest, AScreenOpenDuringASwitchTakesTheNewColours)
{
    // A chat not stored yet: the list stays empty, the panel shows its title cell and 添加.
    const ConversationID unstored = ConversationID::random();
    const ScreenMakers screens{
        {"chat's info panel",
         [&] {
             auto sidebar = std::make_unique<ChatInfoSidebar>(model.get(), nullptr, unstored, [] {}, [] {}, [] {});
             sidebar->resize(250, 600);
             return sidebar;
         }},
        {"empty conversation list",
         [&] {
             auto list = std::make_unique<ConversationListView>(model.get(), nullptr, [] {});
             list->resize(260, 400);
             return list;
         }},
        {"refused add",
         [&] {
             auto sheet = std::make_unique<NewConversationSheet>(model.get());
             sheet->findChild<QLineEdit*>()->setText(model->identity()->userID.hex());
             return sheet;
         }},
    };
    compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
        drain(); // the list and the panel fill from the store after they are made
        EXPECT_EQ(screenInkColours(switched).join(QLatin1Char(' ')).toStdString(),
                  screenInkColours(made).join(QLatin1Char(' ')).toStdString());
    });
}

} // namespace
} // namespace tessarin::test
