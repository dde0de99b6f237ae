/*
 * Shows one FilePreviewState as a header above a stack of four pages: loading, document, media and
 * failure. Signals from the state lead to refresh(), those of the two previewers to
 * refreshContent() alone. Both halves read the current request and phase afresh, so they can run
 * at any time and in any number. refreshContent() chooses the page, creating previewers only when
 * needed, and applyColours() then recolours everything for the appearance and the kind of file.
 * The "more" menu is not kept up to date in between but rebuilt at each opening.
 */
#include "Tessarin/Attachments/Preview/FilePreviewView.h"

#include "Tessarin/Attachments/AttachmentDragOut.h"
#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Attachments/FileTypeIcon.h"
#include "Tessarin/Attachments/Preview/QuickLookPreview.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AttachmentPreviewCategory.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessarin {

namespace {
constexpr int headerHeight = 52;

QColor grey(int level)
{
    return QColor(level, level, level);
}

// A one-line name that leaves out its middle when it does not fit.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The whole name is kept apart because the label's own text is the shortened one: a wider
    // window could not bring the missing middle back from it.
    void setFullText(const QString& text)
    {
        m_full = text;
        setPlainToolTip(this, text);
        elide();
    }
    // A fixed small width lets the layout squeeze the label below its text; QLabel's own minimum
    // would hold a narrow window open to the width of the name.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Before the first layout the width may be tiny, so the text is fitted to 20 pixels at least,
    // the same floor as in minimumSizeHint().
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(width(), 20))); }
    QString m_full;
};

// The header's background with a hairline along its bottom edge.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;
    void setColours(const QColor& background, const QColor& line)
    {
        m_background = background;
        m_line = line;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        // With the header 52 pixels high this is row 51. The layout's bottom margin of 1 keeps the
        // header's widgets off it.
        painter.fillRect(QRect(0, height() - 1, width(), 1), m_line);
    }

private:
    QColor m_background, m_line;
};

// The palette alone is not enough: a plain child widget paints its Window colour only with
// autoFillBackground on, and would otherwise show its parent through.
QWidget* coloured(QWidget* widget, const QColor& background)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, background);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
    return widget;
}

// A desktop's application name shown as it is: "&" is no mnemonic here.
QString literalLabel(QString text)
{
    // "R&D" becomes "R&&D", which Qt draws as "R&D"; a single "&" would vanish and underline the
    // D.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}
} // namespace

FilePreviewView::FilePreviewView(FilePreviewState* state, QWidget* parent, std::shared_ptr<FileApplications> applications)
    : QWidget(parent), m_state(state), m_applications(std::move(applications))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HeaderBar(this);
    m_header->setFixedHeight(headerHeight);
    auto* header = new QHBoxLayout(m_header);
    // The bottom margin of 1 leaves the hairline free.
    header->setContentsMargins(16, 0, 12, 1);
    header->setSpacing(8);
    m_icon = new FileTypeIconView(FileTypeIcon{FileKind::unknown, false, 20}, m_header);
    header->addWidget(m_icon);
    auto* name = new MiddleElidedLabel(m_header);
    // The name comes from the message. Without this, QLabel guesses the format and would render a
    // name that contains markup as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setFont(Typography::systemFont(15));
    m_name = name;
    header->addWidget(m_name, 1);
    m_openButton = new QPushButton(m_header);
    m_openButton->setFont(Typography::systemFont(14));
    m_openButton->setFixedHeight(28);
    m_openButton->setCursor(Qt::PointingHandCursor);
    // The action is looked up at the click, not bound here, because the state can be given another
    // request while this button lives on.
    connect(m_openButton, &QPushButton::clicked, this, [this] {
        if (m_state && m_state->request().actions.openExternal)
            m_state->request().actions.openExternal();
    });
    header->addWidget(m_openButton);
    m_openSeparator = new QWidget(m_header);
    m_openSeparator->setFixedSize(1, 20);
    header->addWidget(m_openSeparator);
    m_more = new QToolButton(m_header);
    m_more->setFixedSize(32, 32);
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setToolTip(tr("更多"));
    m_more->setAccessibleName(tr("更多"));
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(m_more);
    // Which entries exist, which are enabled and which applications are listed depends on the
    // request and phase at the moment of opening.
    connect(m_menu, &QMenu::aboutToShow, this, &FilePreviewView::rebuildMenu);
    m_more->setMenu(m_menu);
    header->addWidget(m_more);
    column->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    m_loading = new QWidget(m_stack);
    auto* loading = new QVBoxLayout(m_loading);
    loading->setSpacing(12);
    loading->addStretch();
    loading->addWidget(new Spinner(24, m_loading), 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(tr("正在加载…"), m_loading);
    loading->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    loading->addStretch();
    m_stack->addWidget(m_loading);

    // Stays empty until the first document is shown; refreshContent() then puts the document
    // preview's widget into this layout and keeps it for later files.
    m_document = new QWidget(m_stack);
    auto* document = new QVBoxLayout(m_document);
    document->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_document);

    // Holds at most one QuickLookPreview, which refreshContent() replaces for each new file.
    m_quickLookHost = new QWidget(m_stack);
    auto* quickLook = new QVBoxLayout(m_quickLookHost);
    quickLook->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_quickLookHost);

    m_failure = new QWidget(m_stack);
    auto* failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(24, 24, 24, 24);
    failure->setSpacing(12);
    failure->addStretch();
    m_failureIcon = new FileTypeIconView(FileTypeIcon{FileKind::unknown, true, 64}, m_failure);
    failure->addWidget(m_failureIcon, 0, Qt::AlignHCenter);
    m_failureName = new QLabel(m_failure);
    m_failureName->setTextFormat(Qt::PlainText);
    m_failureName->setAlignment(Qt::AlignCenter);
    m_failureName->setWordWrap(true);
    m_failureName->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    failure->addWidget(m_failureName);
    m_failureSize = new QLabel(m_failure);
    m_failureSize->setAlignment(Qt::AlignCenter);
    m_failureSize->setFont(Typography::font(Typography::Style::caption));
    failure->addWidget(m_failureSize);
    m_failureReasonLabel = new QLabel(m_failure);
    m_failureReasonLabel->setAlignment(Qt::AlignCenter);
    m_failureReasonLabel->setFont(Typography::font(Typography::Style::subheadline));
    failure->addWidget(m_failureReasonLabel);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addStretch();
    m_failureOpen = new QPushButton(tr("用其他应用打开"), m_failure);
    connect(m_failureOpen, &QPushButton::clicked, this, [this] {
        if (m_state && m_state->request().actions.openExternal)
            m_state->request().actions.openExternal();
    });
    buttons->addWidget(m_failureOpen);
    m_failureSave = new QPushButton(tr("另存为…"), m_failure);
    // The two buttons are one pair: the same height, corners and padding; the second bordered.
    for (QPushButton* button : {m_failureOpen, m_failureSave}) {
        button->setFixedHeight(32);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(m_failureSave, &QPushButton::clicked, this, [this] {
        if (m_state && m_state->request().actions.saveAs)
            m_state->request().actions.saveAs();
    });
    buttons->addWidget(m_failureSave);
    buttons->addStretch();
    failure->addLayout(buttons);
    failure->addStretch();
    m_stack->addWidget(m_failure);

    if (m_state) {
        connect(m_state, &FilePreviewState::requestChanged, this, &FilePreviewView::refresh);
        connect(m_state, &FilePreviewState::phaseChanged, this, &FilePreviewView::refresh);
        // A change in the document's progress affects the page but nothing in the header, so only
        // the content is refreshed.
        if (DocumentPreview* documentPreview = m_state->documentPreview())
            connect(documentPreview, &DocumentPreview::stateChanged, this, &FilePreviewView::refreshContent);
    }
    // With no state both halves return at once, and the stack stays on the page added first, the
    // loading one.
    refresh();
}

// Decided by the file name alone, so a video already has its black surroundings while it is still
// loading or after it failed.
bool FilePreviewView::isMedia() const
{
    if (!m_state)
        return false;
    const AttachmentPreviewCategory category = attachmentPreviewCategory(m_state->request().fileName);
    return category == AttachmentPreviewCategory::video || category == AttachmentPreviewCategory::audio;
}

bool FilePreviewView::isDark() const
{
    return DesignTokens::appearanceOf(this) == Appearance::dark;
}

QColor FilePreviewView::contentBackground() const
{
    if (isMedia())
        return Qt::black;
    return isDark() ? grey(30) : grey(245);
}

// The one gate to the local file: the header, the menu and the copy action all ask here, so none
// of them uses a URL from a phase that is loading or failed.
std::optional<QUrl> FilePreviewView::readyURL() const
{
    if (!m_state || m_state->phase().kind != FilePreviewPhase::Kind::ready)
        return std::nullopt;
    return m_state->phase().url;
}

// Empty while no file is ready and when there is no application registry. A type that is not empty
// therefore also proves that m_applications is set, which refreshHeader() and rebuildMenu() rely
// on.
QString FilePreviewView::readyType() const
{
    const std::optional<QUrl> ready = readyURL();
    // The name asked about is that of the local file, not the one in the message; for a chat
    // attachment it is, for example, preview.pdf.
    return ready && m_applications ? m_applications->typeOf(ready->fileName()) : QString();
}

QString FilePreviewView::failureSizeText() const
{
    // showFailure() hides the label for an unknown size without clearing its text, so visibility
    // decides. isVisibleTo() ignores whether the failure page or the window is on screen at the
    // moment.
    return m_failureSize->isVisibleTo(m_failure) ? m_failureSize->text() : QString();
}

void FilePreviewView::refresh()
{
    refreshHeader();
    refreshContent();
}

void FilePreviewView::refreshHeader()
{
    if (!m_state)
        return;
    const FilePreviewRequest& request = m_state->request();
    const bool ready = readyURL().has_value();
    // The icon turns from pale to solid once the file is ready, as `ready` is passed as its
    // downloaded flag.
    m_icon->setIcon(FileTypeIcon{fileKind(request.fileName), ready, 20});
    // The constructor made m_name as a MiddleElidedLabel, which is what allows this cast.
    static_cast<MiddleElidedLabel*>(m_name)->setFullText(FileMessageCard::oneLineName(request.fileName));
    const bool canOpen = bool(request.actions.openExternal);
    m_openButton->setVisible(canOpen);
    m_openSeparator->setVisible(canOpen);
    const QString type = readyType();
    // The type is tested first because only a non-empty one guarantees that m_applications can be
    // used.
    const std::optional<FileApplications::Application> application =
        type.isEmpty() ? std::nullopt : m_applications->defaultApplication(type);
    m_openButton->setText(application && !application->name.isEmpty()
                              ? literalLabel(tr("使用「%1」打开").arg(application->name))
                              : tr("用其他应用打开"));
    // Without an action the button is hidden; with one it is visible from the start but stays
    // disabled until the file has been resolved.
    m_openButton->setEnabled(ready);
    applyColours();
}

// Picks the page in a fixed order: first the phase of the file, then the document preview for
// files it handles, then the media previewer for the rest. A failure found at any stage ends on
// the same failure page with its own reason.
void FilePreviewView::refreshContent()
{
    if (!m_state)
        return;
    const FilePreviewPhase& phase = m_state->phase();
    const FilePreviewRequest& request = m_state->request();
    // Another file, or none: the previewer of the file shown until now goes.
    if (m_quickLook
        && (phase.kind != FilePreviewPhase::Kind::ready || m_state->usesDocumentPreview() || m_quickLook->url() != phase.url)) {
        // FilePreviewState releases the old file only after its phase signal has been handled, so
        // the previewer is gone before the copy it was showing is removed. The null pointer makes
        // the last branch below build a new one.
        delete m_quickLook;
        m_quickLook = nullptr;
    }
    if (phase.kind == FilePreviewPhase::Kind::loading) {
        m_content = Content::loading;
        m_stack->setCurrentWidget(m_loading);
    } else if (phase.kind == FilePreviewPhase::Kind::failed) {
        showFailure(tr("文件无法预览"));
    } else if (m_state->usesDocumentPreview()) {
        DocumentPreview* documentPreview = m_state->documentPreview();
        // The widget is asked for once and then serves every later document of this window; only
        // its content changes.
        if (documentPreview && !m_documentView) {
            m_documentView = documentPreview->view(m_document);
            m_document->layout()->addWidget(m_documentView);
        }
        // A state made without a document preview is reported as an unsupported format instead of
        // waiting on the loading page for a document that nobody renders.
        const DocumentPreviewState shown = documentPreview ? documentPreview->state()
                                                           : DocumentPreviewState::failed(QStringLiteral("unsupported"));
        // The page keeps loading behind the loading view, so it is in place once it is ready.
        m_stack->setCurrentWidget(m_document);
        if (shown.kind == DocumentPreviewState::Kind::loading) {
            m_content = Content::loading;
            m_stack->setCurrentWidget(m_loading);
        } else if (shown.kind == DocumentPreviewState::Kind::ready) {
            m_content = Content::document;
        } else {
            // "load", "corrupt" and any reason not named here share the general text at the end.
            showFailure(shown.reason == QLatin1String("unsupported") ? tr("暂不支持预览此格式")
                        : shown.reason == QLatin1String("sandbox")   ? tr("以管理员身份运行时无法安全预览文档")
                        : shown.reason == QLatin1String("module")    ? tr("无法载入文档预览组件")
                                                                     : tr("文件无法预览"));
        }
    } else if (QuickLookPreview::presentationFor(request.fileName) == QuickLookPreview::Presentation::unsupported) {
        showFailure(tr("暂不支持预览此格式"));
    } else {
        if (!m_quickLook) {
            // Reached only for a ready file, so the URL is valid. A second call for the same URL
            // keeps the previewer and with it whatever it is playing.
            m_quickLook = new QuickLookPreview(phase.url, request.fileName, m_quickLookHost);
            m_quickLookHost->layout()->addWidget(m_quickLook);
            connect(m_quickLook, &QuickLookPreview::failed, this, &FilePreviewView::refreshContent);
        }
        m_quickLook->setDark(isDark());
        // Asked on every pass, not only after the signal: a failure during construction comes
        // before the connection above, and would otherwise go unseen.
        if (m_quickLook->hasFailed()) {
            showFailure(tr("文件无法预览"));
        } else {
            m_content = Content::quickLook;
            m_stack->setCurrentWidget(m_quickLookHost);
        }
    }
    // showFailure() sets both the content kind and the reason; here the reason is dropped when
    // another page has taken over, so the two cannot disagree.
    if (m_content != Content::failure)
        m_failureReason.clear();
    applyColours();
}

// Needs a state: refreshContent(), which calls it, has tested that already. It also leaves the
// colours to the applyColours() at the end of that method.
void FilePreviewView::showFailure(const QString& reason)
{
    const FilePreviewRequest& request = m_state->request();
    m_content = Content::failure;
    m_failureReason = reason;
    // Drawn solid whatever the phase, so the icon does not tell whether the download or the
    // rendering failed.
    m_failureIcon->setIcon(FileTypeIcon{fileKind(request.fileName), true, 64});
    const QFontMetrics metrics(m_failureName->font());
    // The limit of 840 pixels counts for the whole name, not for a line: a longer name loses its
    // middle, and word wrap spreads what is left over the lines the page has room for.
    m_failureName->setText(metrics.elidedText(FileMessageCard::oneLineName(request.fileName), Qt::ElideMiddle, 2 * 420));
    m_failureSize->setVisible(request.byteCount.has_value());
    if (request.byteCount)
        m_failureSize->setText(FileMessageCard::formatBytes(*request.byteCount));
    m_failureReasonLabel->setText(reason);
    m_failureOpen->setVisible(bool(request.actions.openExternal));
    m_failureSave->setVisible(bool(request.actions.saveAs));
    m_stack->setCurrentWidget(m_failure);
}

// Called after every refresh and on palette changes. It sets palettes and style sheets on child
// widgets only, so the view's own changeEvent() is not set off again by it.
void FilePreviewView::applyColours()
{
    const bool dark = isDark();
    const QColor border = dark ? grey(74) : grey(221);
    static_cast<HeaderBar*>(m_header)->setColours(dark ? grey(43) : QColor(Qt::white), border);
    const QColor primary = DesignTokens::primaryLabel().in(this);
    const QColor secondary = DesignTokens::secondaryLabel().in(this);
    setTextColour(m_name, primary);
    // The label colours keep their alpha, or the disabled grey is drawn as the enabled black or white.
    m_openButton->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 6px; padding: 0 12px;"
                                               " background: transparent; color: %2; }"
                                               " QPushButton:disabled { color: %3; }")
                                    .arg(border.name(), primary.name(QColor::HexArgb),
                                         secondary.name(QColor::HexArgb)));
    // The icon is a pixmap already tinted with the label colour, so it has to be fetched again
    // when the appearance changes.
    m_more->setIcon(AppIconImageCache::shared().pixmap(AppIcon::ellipsis, AppIconVariant::outline, 18, primary));
    m_more->setIconSize(QSize(18, 18));
    // A new style sheet replaces the one from the constructor entirely, which is why the rule
    // hiding the menu arrow is repeated.
    m_more->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: transparent; }"
                                         " QToolButton:hover { background: %1; }"
                                         " QToolButton::menu-indicator { image: none; width: 0; }")
                              .arg((dark ? grey(58) : grey(237)).name()));
    coloured(m_openSeparator, border);
    m_failureOpen->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgb(7, 193, 96); border: none;"
                                                " border-radius: 6px; padding: 0 16px; }"));
    m_failureSave->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                                " border-radius: 6px; padding: 0 16px; }")
                                     .arg(primary.name(QColor::HexArgb), border.name()));
    const QColor background = contentBackground();
    for (QWidget* page : {m_loading, m_document, m_quickLookHost, m_failure})
        coloured(page, background);
    // The document gets the same background as its page, so no edge shows between them where the
    // document leaves its surface uncoloured.
    if (DocumentPreview* documentPreview = m_state ? m_state->documentPreview() : nullptr)
        documentPreview->setAppearance(dark, background);
    const bool media = isMedia();
    // On the black media background the label colour of a light window would be black on black, so
    // white is used in both appearances.
    setTextColour(m_loadingText, media ? QColor(Qt::white) : secondary);
    setTextColour(m_failureName, media ? QColor(Qt::white) : primary);
    setTextColour(m_failureSize, secondary);
    setTextColour(m_failureReasonLabel, secondary);
}

void FilePreviewView::rebuildMenu()
{
    m_menu->clear();
    // clear() leaves the submenus themselves behind: one more at every opening of the menu.
    for (QMenu* submenu : m_menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete submenu;
    if (!m_state)
        return;
    const FilePreviewRequest& request = m_state->request();
    // These are references into the state's request and end with this call's use. The lambdas
    // below must not capture them; they read m_state again, while addAction() stores copies of the
    // functions passed directly.
    const FilePreviewActions& actions = request.actions;
    const std::optional<QUrl> ready = readyURL();
    QAction* copy = m_menu->addAction(tr("复制"), this, [this] {
        // Asked again at the click, since the file may have been replaced or dropped while the
        // menu was open.
        const std::optional<QUrl> url = readyURL();
        if (!url || !m_state)
            return;
        // Others get a copy of their own; the private copy this window shows stays ours.
        if (std::unique_ptr<QMimeData> data = AttachmentDragOut::itemProvider(*url, m_state->request().fileName))
            QApplication::clipboard()->setMimeData(data.release());
    });
    copy->setEnabled(ready.has_value());
    if (actions.forward)
        m_menu->addAction(tr("转发"), this, actions.forward);
    if (actions.saveAs)
        m_menu->addAction(tr("存储"), QKeySequence(Qt::CTRL | Qt::Key_S), this, actions.saveAs);
    if (actions.favorite)
        m_menu->addAction(tr("收藏"), this, actions.favorite);
    m_menu->addSeparator();
    QMenu* openWith = m_menu->addMenu(tr("打开方式"));
    const QString type = readyType();
    // A non-empty type implies both a ready file and an application registry, so the loop needs no
    // further test.
    if (!type.isEmpty() && actions.openWith) {
        for (const FileApplications::Application& application : m_applications->applications(type)) {
            QAction* item = openWith->addAction(application.icon, literalLabel(application.name));
            // The id is copied because `application` refers to an element of a list that is gone
            // after the loop, long before the entry is chosen.
            connect(item, &QAction::triggered, this, [this, id = application.id] {
                if (m_state && readyURL() && m_state->request().actions.openWith)
                    m_state->request().actions.openWith(id);
            });
        }
    }
    // With no file ready, no action or no matching application the submenu stays in its place but
    // greyed out.
    openWith->setEnabled(!openWith->isEmpty());
    if (actions.reveal)
        m_menu->addAction(tr("在文件管理器中显示"), this, actions.reveal);
    if (m_state->usesDocumentPreview()) {
        QAction* print = m_menu->addAction(tr("打印…"), QKeySequence(Qt::CTRL | Qt::Key_P), this, [this] {
            if (m_state)
                m_state->perform(QStringLiteral("print"));
        });
        const DocumentPreview* documentPreview = m_state->documentPreview();
        // The same conditions as in FilePreviewState::perform(), which would otherwise return
        // false and leave the click without effect.
        print->setEnabled(ready && documentPreview
                          && documentPreview->state().kind == DocumentPreviewState::Kind::ready);
    }
}

void FilePreviewView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are computed values and do not follow the palette by themselves, so a switch between
    // light and dark has to be applied here. The header test keeps applyColours() from running
    // before there are widgets to colour.
    if (event->type() == QEvent::PaletteChange && m_header) {
        if (m_quickLook)
            m_quickLook->setDark(isDark());
        applyColours();
    }
}

} // namespace tessarin
