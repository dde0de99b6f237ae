/*
 * Routes the links of posts either to an in-app page or to the default browser, with one test,
 * momentLinkOpensInApp, behind both openers. openMomentLink only publishes the address on the
 * model, while openMomentPostLink has a preview sheet built whose favorite button can save the
 * post. momentLinkActions binds this second path to the model and the preferences through
 * QPointers, so its callbacks can tell when either object is gone.
 */
#include "Tessarin/Moments/MomentLinkOpener.h"

#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MomentLinkPage.h"
#include "Tessarin/Moments/MomentLinkPreview.h"
#include "Tessarin/Preferences/AppPreferences.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>

namespace tessarin {

namespace {

// The handle and the ID are taken by value, so they live in the coroutine's frame while the save
// is awaited. A model already gone counts as not saved.
QCoro::Task<bool> favoritePost(QPointer<AppModel> model, QString postID)
{
    if (!model)
        co_return false;
    QCoro::Task<bool> saving = model->favoriteMoment(postID);
    const bool saved = co_await std::move(saving);
    co_return saved;
}

} // namespace

bool momentLinkOpensInApp(const QUrl& url, bool useDefaultBrowser, const WebEngineSandbox& sandbox)
{
    return !useDefaultBrowser && MomentLinkPage::allowsURL(url) && sandbox.engineCanStart();
}

bool openMomentLink(AppModel& model, bool useDefaultBrowser, const QUrl& url)
{
    if (momentLinkOpensInApp(url, useDefaultBrowser)) {
        model.setExternalPageURL(url);
        return true;
    }
    QDesktopServices::openUrl(url);
    return false;
}

MomentLinkPreview* presentMomentPostLink(AppModel* model, const QUrl& url, const QString& postID, QWidget* over)
{
    QWidget* window = over ? over->window() : nullptr;
    auto* preview = new MomentLinkPreview(
        url, {}, [model = QPointer<AppModel>(model), postID] { return favoritePost(model, postID); });
    // Closing is the preview's own close; the sheet then goes.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    if (window) {
        // setParent hides the widget and replaces its window flags, so it has to come before show.
        preview->setParent(window, Qt::Sheet);
        preview->setWindowModality(Qt::WindowModal);
    }
    // Signed out: the post's sheet does not stay over the sign-in page.
    if (model) {
        // The preview is also the connection's context, so the raw pointer in the lambda is not
        // used once the preview is deleted.
        QObject::connect(model, &AppModel::identityChanged, preview, [model = QPointer<AppModel>(model), preview] {
            if (model && !model->identity())
                preview->close();
        });
    }
    preview->setFixedSize(800, 620);
    placeWindow(preview, window);
    preview->show();
    return preview;
}

bool openMomentPostLink(AppModel* model, bool useDefaultBrowser, const QUrl& url, const QString& postID, QWidget* over)
{
    if (momentLinkOpensInApp(url, useDefaultBrowser)) {
        presentMomentPostLink(model, url, postID, over);
        return true;
    }
    QDesktopServices::openUrl(url);
    return false;
}

MomentLinkActions momentLinkActions(AppModel* model, const AppPreferences* preferences)
{
    QPointer<AppModel> modelHandle(model);
    QPointer<const AppPreferences> preferencesHandle(preferences);
    auto usesDefaultBrowser = [preferencesHandle] { return !preferencesHandle || preferencesHandle->values().useDefaultBrowser; };
    return {[modelHandle, usesDefaultBrowser](QUrl url, QString postID) {
                // A click after the model is gone does nothing, not even in the browser.
                if (modelHandle)
                    openMomentPostLink(modelHandle, usesDefaultBrowser(), url, postID, QApplication::activeWindow());
            },
            usesDefaultBrowser};
}

} // namespace tessarin
