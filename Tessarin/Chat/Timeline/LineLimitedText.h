#pragma once

#include "Tessarin/Design/ShapedLineCache.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

namespace tessarin {

// Plain text wrapped onto at most `maximumLines` lines, the last one cut with an ellipsis.
class LineLimitedText : public QWidget {
    Q_OBJECT
public:
    LineLimitedText(QString text, int maximumLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setColor(const QColor& color);
    // The lines as drawn at a width (for tests and accessibility).
    QStringList visibleLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_maximumLines;
    QColor m_color;
    // The lines at the width and font they were last laid out at, shaped once for the paints: a
    // quote of a thousand emoji was laid out again at every paint and every height asked.
    struct KeptLines {
        int width;
        QFont font;
        QStringList lines;
    };
    mutable std::optional<KeptLines> m_kept;
    ShapedLineCache m_shaped{4};
};

} // namespace tessarin
