#pragma once

#include "Tessarin/Design/DesignTokens.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTextEdit>

#include <memory>
#include <optional>

namespace tessarin {

// A selectable plain text of as many lines as it takes at its width, wrapped at words and, where a
// word is longer than a line (a user name without spaces), inside that word: a selectable label
// wraps at words only and cut such a word at its edge. It asks for its text's width up to
// `widest`, gives way down to one letter's width, and copies its text as given.
class SelectableWrappingText : public QTextEdit {
public:
    SelectableWrappingText(const QFont& font, const ColorToken& token, int widest);

    // Leaves the selection alone when the text is the same.
    void setText(const QString& text);
    QString text() const { return m_text; }
    // The lines as they are drawn at the view's width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void forgetMeasures() const;
    std::unique_ptr<QTextDocument> measurement() const;

    int m_widest;
    QString m_text;
    // The heights at the last few widths asked (a layout pass asks at several) and the width
    // unwrapped, for the text and font they were measured in.
    mutable QList<QPoint> m_heights;
    mutable std::optional<int> m_idealWidth;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
};

} // namespace tessarin
