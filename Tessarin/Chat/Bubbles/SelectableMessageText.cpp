#include "Tessarin/Chat/Bubbles/SelectableMessageText.h"

#include "Tessarin/Chat/Bubbles/MessageLinkOpener.h"
#include "Tessarin/Chat/Bubbles/MessageTextLinks.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWheelEvent>

#include <cmath>

namespace tessarin {

namespace {
constexpr int unproposedWidth = 420;
constexpr double unboundedWidth = 1e7;

bool isMail(const QUrl& url)
{
    return url.scheme().toLower() == QLatin1String("mailto");
}
} // namespace

SelectableMessageText::SelectableMessageText(Content content, QWidget* parent)
    : QTextBrowser(parent), m_openLink([](const QUrl& url) { openMessageLink(url); })
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No keyboard selection: it would show a caret in text that can never be edited.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::ClickFocus);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    // A transparent base instead of a style sheet: a sheet per text polishes every row's widgets
    // through the style sheet style, a large part of building a row.
    QPalette transparent = palette();
    transparent.setBrush(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QTextBrowser::anchorClicked, this, &SelectableMessageText::linkActivated);
    m_restingCursor = viewport()->cursor();
    m_content = std::move(content);
    render();
}

SelectableMessageText::~SelectableMessageText() = default;

void SelectableMessageText::update(Content content)
{
    const bool same = m_rendered && content.text == m_content.text && content.fontSize == m_content.fontSize
        && content.color == m_content.color && content.detectsLinks == m_content.detectsLinks;
    const QColor previousLink = m_content.linkColor;
    m_content.actions = std::move(content.actions);
    if (same) {
        // The link colour alone does not render again; it applies with the next render.
        m_content.linkColor = previousLink;
        return;
    }
    m_content = std::move(content);
    render();
}

void SelectableMessageText::forgetInteraction()
{
    if (textCursor().hasSelection())
        setTextCursor(QTextCursor(document()));
    m_clickedLink.reset();
    viewport()->setCursor(m_restingCursor);
}

void SelectableMessageText::render()
{
    m_rendered = true;
    m_naturalWidth.reset();
    m_naturalHeight = 0;
    m_measured = {};
    m_measurement.reset();

    const QString text = shownText(m_content.text);
    QTextDocument* doc = document();
    doc->clear();
    doc->setDocumentMargin(0);
    setWordWrapMode(wrapModeFor(text));
    const QFont font = Typography::systemFont(m_content.fontSize);
    doc->setDefaultFont(font);
    QTextCharFormat base;
    base.setFont(font);
    base.setForeground(m_content.color);
    QTextCursor cursor(doc);
    cursor.insertText(text, base);

    QList<MessageTextLinks::Range> linkRanges;
    if (m_content.detectsLinks) {
        for (const MessageTextLinks::Link& link : MessageTextLinks::detect(text)) {
            QTextCharFormat format;
            format.setAnchor(true);
            format.setAnchorHref(link.url.toString(QUrl::FullyEncoded));
            format.setForeground(m_content.linkColor);
            format.setFontUnderline(true);
            QTextCursor range(doc);
            range.setPosition(link.start);
            range.setPosition(link.start + link.length, QTextCursor::KeepAnchor);
            range.mergeCharFormat(format);
            linkRanges.append({link.start, link.length});
        }
    }
    const QColor mentionColor = DesignTokens::brandGreen().in(this);
    for (const MessageTextLinks::Range& mention : MessageTextLinks::mentions(text)) {
        const bool inLink = std::any_of(linkRanges.begin(), linkRanges.end(), [&](const MessageTextLinks::Range& link) {
            return link.length > 0 && mention.start < link.start + link.length && link.start < mention.start + mention.length;
        });
        if (inLink)
            continue;
        QTextCharFormat format;
        format.setForeground(mentionColor);
        QTextCursor range(doc);
        range.setPosition(mention.start);
        range.setPosition(mention.start + mention.length, QTextCursor::KeepAnchor);
        range.mergeCharFormat(format);
    }
    updateGeometry();
}

QTextDocument& SelectableMessageText::measurement() const
{
    if (!m_measurement) {
        m_measurement.reset(document()->clone());
        m_measurement->setDocumentMargin(0);
        m_measurement->setDefaultTextOption(document()->defaultTextOption());
    }
    return *m_measurement;
}

double SelectableMessageText::usedHeight(double width) const
{
    QTextDocument& doc = measurement();
    doc.setTextWidth(width);
    ++m_measurements;
    return doc.documentLayout()->documentSize().height();
}

QSize SelectableMessageText::sizeForWidth(std::optional<int> proposedWidth) const
{
    const int proposal = std::max(proposedWidth.value_or(unproposedWidth), 1);
    if (!m_naturalWidth) {
        QTextDocument& doc = measurement();
        doc.setTextWidth(unboundedWidth);
        ++m_measurements;
        m_naturalWidth = int(std::ceil(doc.idealWidth()));
        m_naturalHeight = doc.documentLayout()->documentSize().height();
    }
    const int width = std::min(std::max(*m_naturalWidth, 1), proposal);
    for (const std::optional<Measured>& measured : m_measured) {
        if (measured && measured->width == width)
            return {width, measured->height};
    }
    const int floor = int(std::ceil(m_content.fontSize * 1.25));
    // At its natural width no line wraps, so the unbounded layout's height holds: laying the
    // text out again (most texts are shorter than a row) would double the cost of a new row.
    const double used = width >= *m_naturalWidth ? m_naturalHeight : usedHeight(width);
    const int height = std::max(int(std::ceil(used)), floor);
    m_measured = {Measured{width, height}, m_measured[0]};
    return {width, height};
}

int SelectableMessageText::heightForWidth(int width) const
{
    return sizeForWidth(width).height();
}

QSize SelectableMessageText::sizeHint() const
{
    return sizeForWidth(std::nullopt);
}

QSize SelectableMessageText::minimumSizeHint() const
{
    return {1, int(std::ceil(m_content.fontSize * 1.25))};
}

void SelectableMessageText::wheelEvent(QWheelEvent* event)
{
    // The text is always shown whole; scrolling belongs to the timeline around it.
    event->ignore();
}

std::optional<QUrl> SelectableMessageText::linkAt(const QPoint& position) const
{
    if (document()->isEmpty())
        return std::nullopt;
    const QString href = anchorAt(position);
    if (href.isEmpty())
        return std::nullopt;
    const QUrl url(href);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QMenu* SelectableMessageText::buildMenu(const QPoint& position)
{
    auto* menu = new QMenu(this);
    menu->addAction(tr("复制"), this, &SelectableMessageText::copyMessage);
    const std::optional<QUrl> link = linkAt(position);
    if (link) {
        m_clickedLink = link;
        menu->addAction(isMail(*link) ? tr("复制邮箱地址") : tr("复制链接地址"), this,
                        &SelectableMessageText::copyLinkTarget);
    }
    addMessageActions(menu, m_content.actions);
    if (link) {
        menu->addSeparator();
        menu->addAction(isMail(*link) ? tr("写邮件") : tr("用默认浏览器打开"), this,
                        &SelectableMessageText::openLinkTarget);
    }
    return menu;
}

void SelectableMessageText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SelectableMessageText::copyMessage()
{
    const QTextCursor cursor = textCursor();
    const QString text = cursor.hasSelection() ? cursor.selection().toPlainText() : m_content.text;
    QGuiApplication::clipboard()->setText(text);
}

void SelectableMessageText::copyLinkTarget()
{
    if (!m_clickedLink)
        return;
    QString target = m_clickedLink->toString(QUrl::FullyEncoded);
    if (isMail(*m_clickedLink))
        target = m_clickedLink->toString().remove(QStringLiteral("mailto:"));
    QGuiApplication::clipboard()->setText(target);
}

void SelectableMessageText::openLinkTarget()
{
    if (m_clickedLink && m_openLink)
        m_openLink(*m_clickedLink);
}

void SelectableMessageText::linkActivated(const QUrl& url)
{
    if (MessageTextLinks::hasLinkScheme(url) && m_openLink)
        m_openLink(url);
}

} // namespace tessarin
