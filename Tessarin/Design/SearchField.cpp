/*
 * Builds a search row from a glyph, a frameless line edit and an optional clear button, painted
 * over a rounded fill. Typing and clearing report through separate signals, while text set by code
 * reports nothing. All three paths refresh the clear button, whose visibility depends on whether
 * the edit holds text.
 */
#include "Tessarin/Design/SearchField.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>

namespace tessarin {

namespace {
// The clear button's glyph: the secondary label colour, fainter.
const ColorToken& clearGlyph()
{
    // Built once on first use. The factor scales the alpha each appearance already has, so 0.5
    // becomes 0.3.
    static const ColorToken token = [] {
        ColorToken faded = DesignTokens::secondaryLabel();
        faded.light.setAlphaF(faded.light.alphaF() * 0.6f);
        faded.dark.setAlphaF(faded.dark.alphaF() * 0.6f);
        return faded;
    }();
    return token;
}
} // namespace

// The edit starts without a parent; adding it to the row, which is installed on this widget, gives
// it one. The body must read m_style, as the style argument has been moved from.
SearchField::SearchField(Style style, QWidget* parent) : QWidget(parent), m_style(std::move(style)), m_edit(new QLineEdit)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 4, 7, 4);
    row->setSpacing(5);
    auto* glyph = new AppIconView(AppIcon::search, AppIconVariant::outline, m_style.glyphSize);
    glyph->setColor(DesignTokens::secondaryLabel());
    row->addWidget(glyph);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(m_style.placeholder);
    m_edit->setAccessibleName(m_style.accessibleName);
    m_edit->setFont(Typography::font(Typography::Style::callout));
    QPalette clear = m_edit->palette();
    // A transparent base lets the rounded fill painted by the parent show through the edit.
    clear.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(clear);
    row->addWidget(m_edit, 1);
    // Without a name for the button, m_clear stays null, which updateClear allows for.
    if (!m_style.clearAccessibleName.isEmpty()) {
        m_clear = new QToolButton;
        m_clear->setAutoRaise(true);
        setTokenIcon(m_clear, AppIcon::closeCircle, AppIconVariant::filled, 15, clearGlyph());
        m_clear->setIconSize(QSize(15, 15));
        m_clear->setToolTip(tr("清除"));
        m_clear->setAccessibleName(m_style.clearAccessibleName);
        m_clear->setCursor(Qt::ArrowCursor);
        row->addWidget(m_clear);
        connect(m_clear, &QToolButton::clicked, this, [this] {
            // The text is emptied first, so listeners to cleared find an empty field; edited is
            // not emitted.
            setText({});
            emit cleared();
        });
    }
    // textEdited fires for user edits only, unlike textChanged.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateClear();
        emit edited(text);
    });
    updateClear();
}

void SearchField::setText(const QString& text)
{
    // Setting the same text again would drop the selection and move the caret to the end.
    if (m_edit->text() != text) {
        // Also silences the edit's own textChanged for anyone connected through lineEdit(), so the
        // clear button has to be refreshed by hand below.
        const QSignalBlocker blocker(m_edit);
        m_edit->setText(text);
    }
    updateClear();
}

void SearchField::updateClear()
{
    if (m_clear)
        m_clear->setVisible(!m_edit->text().isEmpty());
}

void SearchField::paintEvent(QPaintEvent*)
{
    // Style holds only a pointer to the fill, so the token must outlive the field; null paints no
    // background.
    if (!m_style.fill)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_style.radius, m_style.radius);
    p.fillPath(shape, m_style.fill->in(this));
}

} // namespace tessarin
