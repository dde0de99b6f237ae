/*
 * Puts off loading the tool bar extension arrows by handing out icons whose engine holds only the
 * style and the picture's identifier. Each question put to such an icon, for painting, sizes or
 * pixmaps, goes through one accessor that fetches the real icon the first time and keeps it. Other
 * standard icons pass straight to the base style.
 */
#include "Tessarin/Design/DeferredIconStyle.h"

#include <QIconEngine>
#include <QPointer>

#include <optional>

namespace tessarin {

namespace {

// An icon that asks the style for its pictures when they are first wanted.
class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine(QPointer<QStyle> style, QStyle::StandardPixmap which)
        : m_style(std::move(style)), m_which(which)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        // Even isNull() loads the icon. If the style is gone by then, an empty icon is kept, and
        // the optional still counts as filled, so the style is asked at most once per engine.
        if (!m_icon)
            m_icon = m_style ? m_style->standardIcon(m_which) : QIcon();
        return *m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

} // namespace

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const
{
    // Both arrows are the same picture whatever the widget; the rest are read as they are asked for.
    const bool arrow =
        standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton;
    // The engine gets the base style because asking this one again would only return another
    // deferred icon. A call with an option is not deferred, as the engine has nowhere to keep the
    // option for later.
    if (arrow && !option)
        return QIcon(new DeferredIconEngine(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

} // namespace tessarin
