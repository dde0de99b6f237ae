/*
 * Builds the preview window around a page object that comes from the web module, and follows that
 * page's loads. The constructor lays out the toolbar above a stack of error panel and page, wires
 * the buttons and starts the load last. From then on loadingChanged receives the load states and
 * either switches the error panel or refreshes the title and the back button. Without the module
 * m_page stays null, so the button handlers test it first, and opening in the browser falls back
 * to the link itself.
 */
#include "Tessarin/Moments/MomentLinkPreview.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Platform/WebEngine/WebEngineModule.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessarin {

MomentLinkPreview::MomentLinkPreview(QUrl url, std::function<void()> onClose, Favorite onFavorite, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_onClose(std::move(onClose)), m_onFavorite(std::move(onFavorite)),
      m_launcher([](const QUrl& address) { return QDesktopServices::openUrl(address); })
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setWindowTitle(titleText({}, m_url));

    auto* toolbar = new QWidget(this);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    m_back = iconButton(AppIcon::chevronLeft, tr("后退"));
    m_back->setEnabled(false);
    m_title = new QLabel(titleText({}, m_url), toolbar);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(0);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_reload = iconButton(AppIcon::refresh, tr("刷新"));
    m_browser = new QPushButton(tr("在浏览器中打开"), toolbar);
    m_browser->setFlat(true);
    m_closeButton = iconButton(AppIcon::close, tr("关闭链接预览"));
    row->addWidget(m_back);
    row->addWidget(m_title, 1);
    // m_favorite stays null without a callback, and runFavorite checks for that before it uses the
    // button.
    if (m_onFavorite) {
        m_favorite = new QPushButton(tr("收藏"), toolbar);
        m_favorite->setFlat(true);
        row->addWidget(m_favorite);
        // Every click saves again and says how it ended; a click while a save runs (the second
        // of a double click) would save the post twice.
        connect(m_favorite, &QPushButton::clicked, this, [this] { runFavorite(); });
    }
    row->addWidget(m_reload);
    row->addWidget(m_browser);
    row->addWidget(m_closeButton);

    m_errorPanel = new ContentUnavailableView(tr("页面无法打开"), AppIcon::networkSlash, QStringLiteral(" "), this);
    m_errorPanel->setAutoFillBackground(true);
    auto* pageArea = new QWidget(this);
    auto* stack = new QStackedLayout(pageArea);
    // StackAll keeps the panel and the page visible together, so the panel covers the page by
    // being raised, not by being the current widget.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_errorPanel);
    m_errorPanel->hide();
    const WebEngineModule::Entry entry = WebEngineModule::entry(makeMomentLinkPageEntry);
    if (entry.function) {
        const MomentLinkPage::Listener listener{
            [this](MomentLinkPage::Status status, MomentLinkPage::ErrorDomain domain) { loadingChanged(status, domain); }};
        m_page.reset(reinterpret_cast<MakeMomentLinkPage>(entry.function)(pageArea, listener));
        stack->addWidget(m_page->view());
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar);
    column->addWidget(separatorLine());
    column->addWidget(pageArea, 1);

    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_page)
            m_page->back();
    });
    connect(m_reload, &QToolButton::clicked, this, [this] {
        if (m_page)
            m_page->reload();
    });
    connect(m_browser, &QPushButton::clicked, this, &MomentLinkPreview::openInBrowser);
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence::Cancel, this);
    // The window context lets the cancel key work while a child of the preview has the focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The load comes last because loadingChanged uses m_title, m_back and m_errorPanel, which all
    // exist by now.
    if (!m_page)
        showError(tr("无法载入网页组件。"));
    else if (MomentLinkPage::allowsURL(m_url))
        m_page->load(m_url);
    else
        showError(tr("请检查网络后点击刷新。"));
}

MomentLinkPreview::~MomentLinkPreview()
{
    // The page and its view go while this is still whole: the page tells its loads to it.
    m_page.reset();
}

QToolButton* MomentLinkPreview::iconButton(AppIcon icon, const QString& tooltip)
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(15, 15));
    // The button joins the list before the tinting, since tintIcons gives icons only to the
    // buttons in it.
    m_icons.emplace_back(button, icon);
    tintIcons();
    return button;
}

// The icons are pixmaps in one fixed colour, so a palette change has to make them all again;
// changeEvent calls this for that.
void MomentLinkPreview::tintIcons()
{
    const QColor color = DesignTokens::primaryLabel().in(this);
    for (const auto& [button, icon] : m_icons)
        button->setIcon(AppIconImageCache::shared().pixmap(icon, AppIconVariant::outline, 15, color));
}

void MomentLinkPreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintIcons();
}

QString MomentLinkPreview::titleText(const QString& pageTitle, const QUrl& url)
{
    if (!pageTitle.isEmpty())
        return pageTitle;
    const QString host = url.host();
    return host.isEmpty() ? tr("链接") : host;
}

// A failed load with dns or certificate asks the user to check the network, and one with http or
// none gets the general retry text. With httpStatusCode there is no text, so loadingChanged goes
// on to show the title of the server's page.
std::optional<QString> MomentLinkPreview::failureText(MomentLinkPage::Status status, MomentLinkPage::ErrorDomain domain)
{
    using D = MomentLinkPage::ErrorDomain;
    if (status != MomentLinkPage::Status::failed)
        return std::nullopt;
    switch (domain) {
    case D::httpStatusCode:
        // The server answered with a page of its own (a 404, say): that page is shown.
        return std::nullopt;
    case D::connection:
    case D::dns:
    case D::certificate:
    case D::ftp:
    case D::internal:
        return tr("请检查网络后点击刷新。");
    case D::http:
    case D::none:
        break;
    }
    return tr("页面加载失败，请重试。");
}

// A start hides the panel left by an earlier failure, and a stop leaves everything as it is. A
// failure with a text returns early, so the title and the back button keep their state from
// before.
void MomentLinkPreview::loadingChanged(MomentLinkPage::Status status, MomentLinkPage::ErrorDomain domain)
{
    if (status == MomentLinkPage::Status::started) {
        showError(std::nullopt);
        return;
    }
    if (status == MomentLinkPage::Status::stopped)
        return;
    if (const auto failure = failureText(status, domain)) {
        showError(failure);
        return;
    }
    // A page without a title of its own is titled with its address.
    const QString title = m_page->title();
    // The title may be just the address in full, in display form or without its scheme. For host h
    // and path /a, RemoveScheme leaves //h/a and mid(2) cuts that to h/a. A title equal to one of
    // these is dropped, and titleText then falls back to the host of the link the preview was made
    // with.
    const QUrl shown = m_page->url();
    const bool ownTitle = title != shown.toString() && title != shown.toDisplayString()
        && title != shown.toString(QUrl::RemoveScheme).mid(2);
    m_pageTitle = ownTitle ? title : QString();
    m_title->setText(titleText(m_pageTitle, m_url));
    setWindowTitle(m_title->text());
    m_back->setEnabled(m_page->canGoBack());
}

// The button is disabled before the first suspension, so the check at the top turns away a second
// call until the save ends. It is enabled again after a success as well as after a failure.
QCoro::Task<void> MomentLinkPreview::runFavorite()
{
    QPointer<MomentLinkPreview> self(this);
    QPointer<QPushButton> button = m_favorite;
    if (!button || !button->isEnabled())
        co_return;
    button->setEnabled(false);
    button->setText(tr("收藏中…"));
    // A copy: the preview may close while the save runs.
    const Favorite favorite = m_onFavorite;
    QCoro::Task<bool> saving = favorite();
    const bool saved = co_await std::move(saving);
    // Preview and button may both have been deleted during the await, so the guards are tested
    // before either is touched.
    if (self && button) {
        button->setText(saved ? tr("已收藏") : tr("收藏失败"));
        button->setEnabled(true);
    }
}

// Without a text the panel is hidden but keeps its last words. With one it is also raised, so that
// it lies above the page view in their shared stack.
void MomentLinkPreview::showError(const std::optional<QString>& text)
{
    if (text)
        m_errorPanel->descriptionLabel()->setText(*text);
    m_errorPanel->setVisible(bool(text));
    if (text)
        m_errorPanel->raise();
}

// Prefers the page's present address, which may differ from the link after the user has moved on.
// An empty QUrl has no host and fails allowsURL, so without a page the link itself is sent.
void MomentLinkPreview::openInBrowser()
{
    const QUrl current = m_page ? m_page->url() : QUrl();
    m_launcher(MomentLinkPage::allowsURL(current) ? current : m_url);
}

// The close button and the cancel key both end here through close(). Merely hiding or deleting the
// preview sends no close event, so m_onClose is not called then.
void MomentLinkPreview::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_onClose)
        m_onClose();
}

} // namespace tessarin
