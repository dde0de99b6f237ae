#pragma once

#include "Tessarin/Attachments/FileKind.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace tessarin {

// A drawn paper sheet with a folded top-right corner in the colour of the file's kind, with a
// label, an icon or a zipper on it: pale while the file is not on the device, solid once it is.
struct FileTypeIcon {
    FileKind kind = FileKind::unknown;
    bool downloaded = false;
    double width = 37;

    struct Colors {
        QColor page;
        QColor fold;
        QColor glyph;
    };

    double height() const { return width * 46.0 / 37.0; }
    Colors colors() const;
    // The label drawn for the kind; empty for the kinds drawn with an icon or the zipper.
    QString label() const;
    // The label's font size before any shrinking to fit.
    double labelSize() const;
    void paint(QPainter& painter, const QPointF& topLeft) const;

    // The page with its top-right corner cut by `fold` and rounded other corners.
    static QPainterPath pagePath(const QRectF& rect, double fold);
    // The folded-over triangle in the cut corner.
    static QPainterPath foldPath(const QRectF& rect, double fold);
    // Six alternating teeth and a pull tab below them.
    static QPainterPath zipperPath(const QRectF& rect);
};

// The icon as a widget of its own size, for headers and failure views.
class FileTypeIconView : public QWidget {
public:
    explicit FileTypeIconView(FileTypeIcon icon, QWidget* parent = nullptr);
    void setIcon(FileTypeIcon icon);
    const FileTypeIcon& icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileTypeIcon m_icon;
};

} // namespace tessarin
