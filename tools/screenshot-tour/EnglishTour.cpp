#include "tools/screenshot-tour/EnglishTour.h"

#include "Tessarin/Account/OnboardingView.h"
#include "Tessarin/App/AppInterfaceLanguage.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Shell/DeviceRevokedView.h"
#include "Tessarin/Shell/MainWindow.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "tools/screenshot-tour/SettingsTour.h"

namespace tessarin {

namespace {

// Screens read their texts when they are built: the language is switched before building them.
void useLanguage(AppInterfaceLanguage language)
{
    InterfaceLanguage::apply(language);
}

} // namespace

void shootEnglishScreens(const TourShot& shoot, AppModel* model)
{
    useLanguage(AppInterfaceLanguage::english);
    {
        RootView root(model, nullptr);
        root.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        root.show();
        model->setSelectedConversation(std::nullopt);
        shoot(QStringLiteral("90-english-chats"), &root);
        if (!model->conversations().empty()) {
            model->setSelectedConversation(model->conversations().front().convID);
            shoot(QStringLiteral("91-english-chats-open"), &root);
        }
        if (NavigationRail* rail = root.rail()) {
            rail->select(RootSection::contacts);
            shoot(QStringLiteral("92-english-contacts"), &root);
            rail->select(RootSection::chats);
        }
    }
    {
        OnboardingView onboarding(model);
        onboarding.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        onboarding.show();
        shoot(QStringLiteral("93-english-onboarding"), &onboarding);
    }
    {
        DeviceRevokedView revoked(model);
        revoked.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        revoked.show();
        shoot(QStringLiteral("94-english-device-removed"), &revoked);
    }
    shootEnglishSettingsPages(shoot, model);
    useLanguage(AppInterfaceLanguage::simplifiedChinese);
}

} // namespace tessarin
