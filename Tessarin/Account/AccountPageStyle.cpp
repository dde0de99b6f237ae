#include "Tessarin/Account/AccountPageStyle.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace tessarin::AccountPageStyle {

QColor toneColor(Tone tone, const QWidget* widget)
{
    switch (tone) {
    case Tone::primary: return DesignTokens::primaryLabel().in(widget);
    case Tone::secondary: return DesignTokens::secondaryLabel().in(widget);
    case Tone::tertiary: {
        QColor c = DesignTokens::secondaryLabel().in(widget);
        c.setAlphaF(c.alphaF() * 0.6);
        return c;
    }
    case Tone::danger: return DesignTokens::systemRed().in(widget);
    }
    return {};
}

QLabel* label(const QString& text, Typography::Style style, Tone tone, QWidget* parent, bool centred, QFont::Weight weight)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Typography::font(style, weight));
    l->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, toneColor(tone, parent));
    l->setPalette(p);
    return l;
}

void makeProminent(QPushButton* button, const QColor& tint, bool large)
{
    QColor disabled = tint;
    disabled.setAlphaF(0.45);
    const int height = large ? 32 : 26;
    button->setMinimumHeight(height);
    button->setFont(Typography::font(large ? Typography::Style::body : Typography::Style::callout, QFont::Medium));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 0 14px; min-height: %3px; }"
                                         "QPushButton:pressed { background: %4; }"
                                         "QPushButton:disabled { background: %2; color: rgba(255,255,255,0.8); }"
                                         "QPushButton:focus { outline: none; }")
                              .arg(tint.name(QColor::HexArgb), disabled.name(QColor::HexArgb), QString::number(height),
                                   tint.darker(115).name(QColor::HexArgb)));
    button->setCursor(Qt::PointingHandCursor);
}

QFont monospaced(Typography::Style style)
{
    QFont mono = Typography::font(style);
    mono.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    return mono;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    QColor color = DesignTokens::secondaryLabel().in(parent);
    color.setAlphaF(0.2);
    p.setColor(QPalette::Window, color);
    line->setPalette(p);
    return line;
}

void copyPlainText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void makeBordered(QPushButton* button, bool destructive)
{
    const QColor title = destructive ? DesignTokens::systemRed().in(button) : DesignTokens::primaryLabel().in(button);
    QColor border = DesignTokens::secondaryLabel().in(button);
    border.setAlphaF(0.3);
    button->setFont(Typography::font(Typography::Style::callout));
    button->setMinimumHeight(26);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                         " border-radius: 6px; padding: 0 14px; min-height: 26px; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(title.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    button->setCursor(Qt::PointingHandCursor);
}

void makeLink(QPushButton* button, Typography::Style style)
{
    const QColor tint = DesignTokens::accent().in(button);
    button->setFont(Typography::font(style));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 2px; }"
                                         "QPushButton:pressed { color: %2; }")
                              .arg(tint.name(QColor::HexArgb), tint.darker(130).name(QColor::HexArgb)));
    button->setCursor(Qt::PointingHandCursor);
}

} // namespace tessarin::AccountPageStyle
