#pragma once

#include <QProxyStyle>

namespace tessarin {

// The application's style with the tool bar extension arrows loaded when first drawn. A menu
// bar asks for its arrow as it is made, and Qt reads that picture by asking every image format
// plugin whether it can: nine plugins and their libraries (WebP, TIFF, MNG…) were loaded before
// the first window for an arrow that shows only when the menus do not fit.
class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit DeferredIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace tessarin
