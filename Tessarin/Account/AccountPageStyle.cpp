/*
 * Turns the design tokens and type styles into finished labels and buttons for the account pages.
 * Labels and bordered buttons take their colours inside an appearance callback, so they can be
 * recoloured later, while the prominent and link looks write their colours into a style sheet
 * once, during the call. No state is kept here between calls: it all lives in the widget that is
 * passed in or returned, and the callbacks hold a plain pointer to that widget.
 */
#include "Tessarin/Account/AccountPageStyle.h"

#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TokenColor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace tessarin::AccountPageStyle {

QColor toneColor(Tone tone, Appearance appearance)
{
    switch (tone) {
    case Tone::primary: return DesignTokens::primaryLabel().resolve(appearance);
    case Tone::secondary: return DesignTokens::secondaryLabel().resolve(appearance);
    // Scales the alpha of the secondary colour instead of setting a fixed one, so the step stays
    // relative to the token: an alpha of 1.0 becomes 0.6, and 0.5 becomes 0.3.
    case Tone::tertiary: {
        QColor c = DesignTokens::secondaryLabel().resolve(appearance);
        c.setAlphaF(c.alphaF() * 0.6);
        return c;
    }
    case Tone::danger: return DesignTokens::systemRed().resolve(appearance);
    }
    // Reached only by a value outside the enum; the result is then an invalid QColor.
    return {};
}

QColor toneColor(Tone tone, const QWidget* widget)
{
    return toneColor(tone, DesignTokens::appearanceOf(widget));
}

QLabel* label(const QString& text, Typography::Style style, Tone tone, QWidget* parent, bool centred, QFont::Weight weight)
{
    auto* l = new QLabel(text, parent);
    // Callers pass in text such as a peer's device name or an error message; as plain text, any
    // markup in it is shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Typography::font(style, weight));
    l->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    followAppearance(l, l, [l, tone](Appearance appearance) {
        const QColor color = toneColor(tone, appearance);
        // setPalette raises a palette change on this same label. Stopping when the colour is
        // already right keeps the callback from causing further changes for nothing.
        if (l->palette().color(QPalette::WindowText) == color)
            return;
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    });
    return l;
}

// The tint arrives already resolved and is written into the sheet as #AARRGGBB, so its alpha
// survives. The pressed fill is the same tint with its HSV value divided by 1.15, for example 230
// down to 200.
void makeProminent(QPushButton* button, const QColor& tint, bool large)
{
    const int height = large ? 32 : 26;
    button->setMinimumHeight(height);
    button->setFont(Typography::font(large ? Typography::Style::body : Typography::Style::callout, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    // Disabled, it is a neutral grey that reads as such over a light and a dark page alike: a
    // paler tint over a dark page still looked like a button to press.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 0 14px; min-height: %2px; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:disabled { background: rgba(128,128,128,0.25);"
                                         " color: rgba(128,128,128,0.9); }"
                                         "QPushButton:focus { outline: none; }")
                              .arg(tint.name(QColor::HexArgb), QString::number(height),
                                   tint.darker(115).name(QColor::HexArgb)));
}

QFont monospaced(Typography::Style style)
{
    QFont mono = Typography::font(style);
    // The families are tried in this order; the style hint steers the font matching towards a
    // fixed-width face when none of them is installed. Size and weight stay those of the text
    // style.
    mono.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    return mono;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child widget paints no background of its own, so without this the Window colour set
    // below would not show.
    line->setAutoFillBackground(true);
    // Its own window colour is the line's: the appearance is read from the parent.
    setTokenColor(line, QPalette::Window, DesignTokens::secondaryLabel(), parent ? parent : line, 0.2);
    return line;
}

// Reports nothing back: a caller that must know whether the clipboard took the text has to read it
// again, as LinkDeviceSheet::copyLink does.
void copyPlainText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void makeBordered(QPushButton* button, bool destructive)
{
    button->setFont(Typography::font(Typography::Style::callout));
    button->setMinimumHeight(26);
    button->setCursor(Qt::PointingHandCursor);
    followAppearance(button, button, [button, destructive](Appearance appearance) {
        const QColor title = toneColor(destructive ? Tone::danger : Tone::primary, appearance);
        QColor border = DesignTokens::secondaryLabel().resolve(appearance);
        // This replaces the token's alpha, whereas the tertiary tone multiplies it. The same
        // colour also serves as the pressed background, through the second use of %2.
        border.setAlphaF(0.3);
        const QColor disabled = toneColor(Tone::tertiary, appearance);
        const QString sheet = QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                             " border-radius: 6px; padding: 0 14px; min-height: 26px; }"
                                             "QPushButton:pressed { background: %2; }"
                                             "QPushButton:disabled { color: %3; }")
                                  .arg(title.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                       disabled.name(QColor::HexArgb));
        // Setting a style sheet makes Qt polish the button again, so an unchanged sheet is not set
        // a second time.
        if (button->styleSheet() != sheet)
            button->setStyleSheet(sheet);
    });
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
