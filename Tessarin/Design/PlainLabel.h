#pragma once

#include "Tessarin/Design/DesignTokens.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QPoint>

namespace tessarin {

// A label that shows its text as plain text, in a font and colour of the design system.
inline QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    // Its own colour wherever it sits: inside a button a label would draw in the button's text colour.
    label->setForegroundRole(QPalette::WindowText);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// A plain label whose text colour is a token: it takes the token's value again when the
// appearance it is drawn in changes, where a resolved colour would stay that of the old one.
// A colour set on it later stays until the next change of appearance.
// A wrapping one remembers its height at the last few widths: layouts ask it many times a pass, and
// a label lays its whole text out for every answer.
class TokenLabel : public QLabel {
public:
    TokenLabel(const QString& text, const QFont& font, const ColorToken& token)
        : QLabel(text), m_token(token), m_appearance(DesignTokens::appearanceOf(this))
    {
        setTextFormat(Qt::PlainText);
        // Inside a button a label would draw in the button's text colour, not its token.
        setForegroundRole(QPalette::WindowText);
        setFont(font);
        applyToken();
    }

    int heightForWidth(int width) const override
    {
        if (text() != m_measuredText || font() != m_measuredFont) {
            m_heights.clear();
            m_measuredText = text();
            m_measuredFont = font();
        }
        for (const QPoint& known : m_heights)
            if (known.x() == width)
                return known.y();
        const int height = QLabel::heightForWidth(width);
        if (m_heights.size() == 8)
            m_heights.removeFirst();
        m_heights.append({width, height});
        return height;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() != QEvent::PaletteChange)
            return;
        const Appearance appearance = DesignTokens::appearanceOf(this);
        if (appearance == m_appearance)
            return;
        m_appearance = appearance;
        applyToken();
    }

private:
    void applyToken()
    {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, m_token.resolve(m_appearance));
        setPalette(p);
    }

    const ColorToken& m_token;
    Appearance m_appearance;
    // The heights at the last few widths asked (a layout pass asks at several).
    mutable QList<QPoint> m_heights;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
};

inline QLabel* plainLabel(const QString& text, const QFont& font, const ColorToken& token)
{
    return new TokenLabel(text, font, token);
}

// Wraps at words within the width its row gives it and never asks for more: a word longer than
// the line (a long user name) is cut at the edge instead of pushing the row's buttons out of view.
inline QLabel* wrappingWithin(QLabel* label)
{
    label->setWordWrap(true);
    label->setMinimumWidth(1);
    return label;
}

} // namespace tessarin
