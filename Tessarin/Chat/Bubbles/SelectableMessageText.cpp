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
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWheelEvent>

#include <cmath>

namespace tessarin {

namespace {
constexpr int unproposedWidth = 420;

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
    m_wrapsAt = 0;
    m_measured = {};
    m_measurement.reset();

    const QString text = shownText(m_content.text);
    QTextDocument* doc = document();
    // A null page size lays nothing out while the text is put together (each edit laid the whole
    // text out again at the view's former width); sizing or showing lays it out once.
    doc->setPageSize(QSizeF(0, 0));
    m_displayPending = true;
    doc->clear();
    doc->setDocumentMargin(0);
    setWordWrapMode(wrapModeFor(text));
    const QFont font = Typography::systemFont(m_content.fontSize);
    doc->setDefaultFont(font);
    QTextCharFormat base;
    base.setFont(font);
    base.setForeground(m_content.color);
    QTextCursor cursor(doc);
    // One edit: the cursors placed for the links and mentions ask for no layout of their lines.
    cursor.beginEditBlock();
    cursor.insertText(text, base);

    QList<MessageTextLinks::Range> linkRanges;
    if (m_content.detectsLinks) {
        // A cut text goes on past its "…": a link running up to the cut is not the address the
        // message holds, and its shown part may lead elsewhere, so it is left as plain text.
        const qsizetype cut = text != m_content.text ? text.size() - 1 : text.size() + 1;
        for (const MessageTextLinks::Link& link : MessageTextLinks::detect(text)) {
            if (link.start + link.length >= cut)
                continue;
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
    cursor.endEditBlock();
    // Each paint would shape the text anew from discarded glyphs, and Qt loads a colour emoji's
    // bitmap again at every shaping (~0.1 ms an emoji); the shown text keeps its glyphs.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    // Nothing laid out asks for a repaint: the view shows the former text until it is painted.
    viewport()->update();
    updateGeometry();
}

void SelectableMessageText::layOutForDisplay(bool painting)
{
    if (!m_displayPending)
        return;
    m_displayPending = false;
    const QSizeF page = document()->pageSize();
    if (!page.isNull() && page.width() == viewport()->width())
        return;
    // Laid out inside a paint, its repaint requests would come back as a second paint.
    const QSignalBlocker quiet(painting ? document()->documentLayout() : nullptr);
    // The text view lays its document out at its width again.
    setLineWrapColumnOrWidth(lineWrapColumnOrWidth());
}

void SelectableMessageText::resizeEvent(QResizeEvent* event)
{
    const QSizeF page = document()->pageSize();
    if (m_displayPending && !page.isNull() && page.width() == viewport()->width()) {
        // Sized at this width, the text is laid out as it is shown: the view only sets its
        // scroll ranges for the new size (it lays out again only for a new width).
        m_displayPending = false;
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QTextBrowser::resizeEvent(&sameWidth);
        return;
    }
    QTextBrowser::resizeEvent(event);
    layOutForDisplay(false);
}

bool SelectableMessageText::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        layOutForDisplay(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
        layOutForDisplay(false);
        break;
    default:
        break;
    }
    return QTextBrowser::viewportEvent(event);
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

SelectableMessageText::Layout SelectableMessageText::layOut(int width) const
{
    // Before it is shown the text is sized on its own document; once shown, on a copy.
    QTextDocument& doc = m_displayPending ? *document() : measurement();
    doc.setTextWidth(width);
    ++m_measurements;
    Layout layout{doc.documentLayout()->documentSize().height(), doc.idealWidth(), false};
    // A line that ends anywhere but at its paragraph's end or a line separator was wrapped.
    for (QTextBlock block = doc.begin(); block.isValid() && !layout.wrapped; block = block.next()) {
        const QTextLayout* lines = block.layout();
        const QString text = block.text();
        for (int i = 0; i + 1 < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int end = line.textStart() + line.textLength();
            if (end <= 0 || end > text.size() || text.at(end - 1) != QChar::LineSeparator) {
                layout.wrapped = true;
                break;
            }
        }
    }
    return layout;
}

QSize SelectableMessageText::sizeForWidth(std::optional<int> proposedWidth) const
{
    const int proposal = std::max(proposedWidth.value_or(unproposedWidth), 1);
    const int floor = int(std::ceil(m_content.fontSize * 1.25));
    auto sized = [&](int width, double used) {
        const int height = std::max(int(std::ceil(used)), floor);
        m_measured = {Measured{width, height}, m_measured[0]};
        return QSize(width, height);
    };
    // Laid out at the width offered, a text that wraps nowhere shows its natural width and
    // height, and one that wraps takes the whole width: one layout answers both. (Narrower than
    // a width it wrapped at, it wraps as well.)
    if (!m_naturalWidth && proposal > m_wrapsAt) {
        const Layout layout = layOut(proposal);
        if (layout.wrapped) {
            m_wrapsAt = proposal;
            return sized(proposal, layout.height);
        }
        m_naturalWidth = int(std::ceil(layout.idealWidth));
        m_naturalHeight = layout.height;
    }
    const int width = m_naturalWidth ? std::min(std::max(*m_naturalWidth, 1), proposal) : proposal;
    for (const std::optional<Measured>& measured : m_measured) {
        if (measured && measured->width == width)
            return {width, measured->height};
    }
    // At its natural width no line wraps, so the height found without wrapping holds.
    const bool natural = m_naturalWidth && width >= *m_naturalWidth;
    return sized(width, natural ? m_naturalHeight : layOut(width).height);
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
    // The address as shown: its URL's text would have any "%" in it escaped.
    if (isMail(*m_clickedLink))
        target = m_clickedLink->path();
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
