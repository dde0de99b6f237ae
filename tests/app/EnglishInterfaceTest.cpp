/*
 * Builds screens under the English interface and checks that the expected translations are there
 * and that no Han character is left, then does the like for Qt's own texts, the default locale and
 * the kit's error texts. For a screen, reach() brings the model into the state the parameter names
 * and returns the widget, and visibleTexts() collects what it says. The language is shared by the
 * whole process: it is applied before the widgets or texts are made, and Simplified Chinese is put
 * back at the end for the tests that follow.
 */
#include "Tessarin/App/AppFeatureSections.h"
#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "TessarinKit/DeviceLink/LinkError.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Profile/ProfileImageCodec.h"
#include "tests/model/ModelFixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// Every text a user reads or hears on a screen: labels, buttons, placeholders, accessible names
// and tooltips of the widget and its children.
QStringList visibleTexts(const QWidget* screen)
{
    // Starts with the screen itself, because findChildren returns descendants only. Hidden
    // children are collected too, so their texts have to be translated as well.
    QList<const QWidget*> widgets{screen};
    for (const QWidget* child : screen->findChildren<QWidget*>())
        widgets.append(child);
    QStringList texts;
    for (const QWidget* widget : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            texts << edit->placeholderText();
        // Taken from every widget, whatever its class, since a plain container can carry an
        // accessible name or a tooltip too.
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip();
    }
    // A null QString equals an empty one, so this drops both kinds. The test's check that texts is
    // not empty then means that real text was found.
    texts.removeAll(QString());
    return texts;
}

enum class Screen { onboarding, rail, chatsSection, ownChat, contacts, locked, deviceRemoved };

// The expected texts have to be among those found; they are not the full list of the screen's
// texts.
struct EnglishScreen {
    const char* name;
    Screen screen;
    QStringList expected;
};

class EnglishInterfaceTest : public ModelFixture, public ::testing::WithParamInterface<EnglishScreen> {
protected:
    void SetUp() override
    {
        // Has to come before RootView is built, so that texts translated during construction come
        // out in English. If it fails, the test body is skipped but TearDown still runs, with root
        // null.
        ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::english));
        makeModel();
        root = std::make_unique<RootView>(model.get(), nullptr, appFeatureSections({.model = model.get()}), nullptr, nullptr);
        root->resize(1000, 720);
        root->show();
    }
    void TearDown() override
    {
        // RootView was built on a raw pointer to the model, so it goes before the base fixture is
        // torn down.
        root.reset();
        InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese);
        ModelFixture::TearDown();
    }
    QWidget* reach(Screen screen)
    {
        runTask(model->start());
        // Onboarding is what shows between start and registration, so it has to return before
        // registerReady().
        if (screen == Screen::onboarding)
            return root->phaseScreen();
        registerReady();
        switch (screen) {
        case Screen::rail: return root->rail();
        case Screen::chatsSection: return root->chatsSection();
        case Screen::ownChat:
            // An open chat is shown inside the chats section, so the widget returned is the same
            // as for chatsSection, with other content.
            runTask(model->openOwnChat());
            return root->chatsSection();
        case Screen::contacts:
            // Selects through the rail, then asks for the host of the active key, so the widget
            // returned is the section the selection led to.
            root->rail()->select(RootSection::contacts);
            return root->sections()->host(root->sections()->activeKey());
        // Locking and removal replace the phase screen, so both leave the switch for the common
        // return below.
        case Screen::locked: model->lock(); break;
        case Screen::deviceRemoved: model->handleSessionRevoked(); break;
        // Returned above already; the case is here so that the switch names each enumerator.
        case Screen::onboarding: break;
        }
        return root->phaseScreen();
    }
    std::unique_ptr<RootView> root;
};

} // namespace

// A screen built under English shows the translations and no Chinese source text: a text left out
// of tr() or of the translation file shows in Chinese here.
TEST_P(EnglishInterfaceTest, ShowsEnglishTexts)
{
    QWidget* screen = reach(GetParam().screen);
    ASSERT_TRUE(screen);
    const QStringList texts = visibleTexts(screen);
    EXPECT_FALSE(texts.isEmpty());
    for (const QString& text : GetParam().expected)
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " not among " << texts.join(u'|').toStdString();
    // Matches a single ideograph anywhere in a text, so one Chinese word left inside an English
    // sentence is enough to fail.
    const QRegularExpression chinese(QStringLiteral("\\p{Han}"));
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(chinese)) << text.toStdString();
}

// The lambda makes the name the last part of the test's name, as in
// Screens/EnglishInterfaceTest.ShowsEnglishTexts/rail. Names therefore have to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Screens, EnglishInterfaceTest,
    ::testing::Values(
        EnglishScreen{"onboarding", Screen::onboarding,
                      {QStringLiteral("Register and Log In"), QStringLiteral("Username"), QStringLiteral("Invite code"),
                       QStringLiteral("Have an account? Scan with a signed-in device to log in")}},
        EnglishScreen{"rail", Screen::rail,
                      {QStringLiteral("Chats"), QStringLiteral("Contacts"), QStringLiteral("Favorites"),
                       QStringLiteral("More"), QStringLiteral("Devices")}},
        EnglishScreen{"chatsSection", Screen::chatsSection, {QStringLiteral("No Chat Selected"), QStringLiteral("Search")}},
        EnglishScreen{"ownChat", Screen::ownChat, {QStringLiteral("Send"), QStringLiteral("Send File"), QStringLiteral("Message input")}},
        EnglishScreen{"contacts", Screen::contacts, {QStringLiteral("Add Friend"), QStringLiteral("Search Contacts")}},

        EnglishScreen{"locked", Screen::locked, {QStringLiteral("Tessarin Is Locked"), QStringLiteral("Unlock")}},
        EnglishScreen{"deviceRemoved", Screen::deviceRemoved, {QStringLiteral("This Device Was Removed")}}),
    [](const ::testing::TestParamInfo<EnglishScreen>& info) { return std::string(info.param.name); });

// Qt's own dialogs and menus speak the interface language too: a file dialog under the Chinese
// interface is not left in English. Numbers formatted afterwards follow it as well, also when the
// language is switched while the application runs.
TEST(InterfaceLanguageTest, QtOwnTextsAndTheDefaultLocaleFollowTheInterfaceLanguage)
{
    // Chinese comes twice, so that the third round proves that switching back replaces the English
    // texts and locale.
    const struct {
        AppInterfaceLanguage language;
        const char* lookIn;
        const char* copy;
        const char* locale;
        const char* bytes;
    } cases[] = {{AppInterfaceLanguage::simplifiedChinese, "查找范围：", "复制(&C)", "zh_CN", "0 字节"},
                 {AppInterfaceLanguage::english, "Look in:", "&Copy", "en_US", "0 bytes"},
                 {AppInterfaceLanguage::simplifiedChinese, "查找范围：", "复制(&C)", "zh_CN", "0 字节"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(InterfaceLanguage::apply(c.language));
        // The contexts are Qt's own classes, so these lookups are answered by Qt's translations
        // and not by the application's.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(c.lookIn));
        EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), QString::fromUtf8(c.copy));
        // A QLocale made without arguments is the default locale, the one later formatting uses
        // when none is named.
        EXPECT_EQ(QLocale().name(), QString::fromUtf8(c.locale));
        EXPECT_EQ(QLocale().formattedDataSize(0), QString::fromUtf8(c.bytes)) << c.locale;
    }
    InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese);
}

// The kit's error texts reach the screens as they are (a link's failure, a refused profile
// picture, an expired attachment): under English none of them is left in Chinese.
TEST(EnglishKitTextsTest, ErrorTextsFollowTheEnglishInterface)
{
    ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::english));
    // A guard rather than a last line, so that Chinese comes back however the test is left.
    const auto backToChinese = qScopeGuard([] { InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese); });
    using Picture = ProfileImageCodec::Failure;
    // The texts are made here, while English is applied; the loop below only reads them.
    const QStringList texts{
        LinkError::malformedPayload(QStringLiteral("x")).description(),
        LinkError::alreadyRegistered().description(),
        LinkError::timedOut().description(),
        LinkError::cancelled().description(),
        LinkError::peerTooOld().description(),
        LinkError::qrAlreadyUsed().description(),
        LinkError::helloNotReceived().description(),
        Picture(Picture::Kind::tooLarge).description(),
        Picture(Picture::Kind::unreadable).description(),
        Picture(Picture::Kind::wrongFormat).description(),
        Picture(Picture::Kind::wrongDimensions).description(),
        Picture(Picture::Kind::encoding).description(),
        AttachmentService::expiredText(),
    };
    const QRegularExpression chinese(QStringLiteral("\\p{Han}"));
    for (const QString& text : texts) {
        // An empty text would pass the search for Han characters, so it is ruled out first.
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(chinese)) << text.toStdString();
    }
}
