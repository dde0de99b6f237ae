#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Moments/MomentLinkPage.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace tessarin {

class ContentUnavailableView;

// A web page opened from a link, inside the application: a toolbar (back, the page's title,
// favorite when asked for, reload, open in the browser, close), the page in a profile of its
// own (made by the web module), and a panel over it when the page cannot be loaded or the module
// cannot be opened. The page is loaded once, when the preview is made.
class MomentLinkPreview : public QWidget {
    Q_OBJECT
public:
    // Hands an address to the system's browser.
    using Launcher = std::function<bool(const QUrl&)>;
    // Saves what carries the link to the favorites: true once saved.
    using Favorite = std::function<QCoro::Task<bool>()>;

    // Without `onFavorite` the toolbar has no favorite button.
    MomentLinkPreview(QUrl url, std::function<void()> onClose, Favorite onFavorite = {}, QWidget* parent = nullptr);
    ~MomentLinkPreview() override;

    const QUrl& url() const { return m_url; }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void openInBrowser();

    // The toolbar's title: the page's title, else the link's host, else "链接".
    static QString titleText(const QString& pageTitle, const QUrl& url);
    // What the error panel says after a load ended so; none when the page is shown or the
    // load was stopped.
    static std::optional<QString> failureText(MomentLinkPage::Status status, MomentLinkPage::ErrorDomain domain);

    // For tests and the screenshot tour.
    QLabel* titleLabel() const { return m_title; }
    QToolButton* backButton() const { return m_back; }
    QPushButton* favoriteButton() const { return m_favorite; }
    QToolButton* reloadButton() const { return m_reload; }
    QPushButton* browserButton() const { return m_browser; }
    QToolButton* closeButton() const { return m_closeButton; }
    ContentUnavailableView* errorPanel() const { return m_errorPanel; }
    // None when the web module could not be opened.
    MomentLinkPage* page() const { return m_page.get(); }
    QWidget* webView() const { return m_page ? m_page->view() : nullptr; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* iconButton(AppIcon icon, const QString& tooltip);
    void loadingChanged(MomentLinkPage::Status status, MomentLinkPage::ErrorDomain domain);
    QCoro::Task<void> runFavorite();
    void showError(const std::optional<QString>& text);
    void tintIcons();

    QUrl m_url;
    std::function<void()> m_onClose;
    Favorite m_onFavorite;
    Launcher m_launcher;
    QString m_pageTitle;
    std::unique_ptr<MomentLinkPage> m_page;
    QToolButton* m_back;
    QLabel* m_title;
    QPushButton* m_favorite = nullptr;
    QToolButton* m_reload;
    QPushButton* m_browser;
    QToolButton* m_closeButton;
    ContentUnavailableView* m_errorPanel;
    std::vector<std::pair<QToolButton*, AppIcon>> m_icons;
};

} // namespace tessarin
