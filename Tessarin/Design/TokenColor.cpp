/*
 * Keeps one role of a widget's palette in step with a colour token as the appearance changes. Each
 * call leaves a binding object on the widget, named after the role, so that a later call for that
 * role can find and delete it while bindings for other roles stay. The binding sets the colour
 * once when it is made and again on each change it is told of.
 */
#include "Tessarin/Design/TokenColor.h"

#include "Tessarin/Design/AppearanceFollower.h"

#include <QEvent>
#include <QWidget>

namespace tessarin {

namespace {
QString nameFor(QPalette::ColorRole role) { return QStringLiteral("tokenColor%1").arg(int(role)); }

// Lives on the widget it colours; follows the widget the appearance is read from.
class TokenColorBinding : public AppearanceFollower {
public:
    TokenColorBinding(QWidget* widget, QPalette::ColorRole role, const ColorToken& token, QWidget* drawnIn, double alpha,
                      bool ofApplication = false)
        : AppearanceFollower(widget, drawnIn, ofApplication), m_widget(widget), m_role(role), m_token(token), m_alpha(alpha)
    {
        setObjectName(nameFor(role));
        follow(appearance());
        // The coloured widget is then not the one the appearance is read from, and its own palette
        // changes must be watched as well.
        if (drawnIn != widget)
            widget->installEventFilter(this);
    }

protected:
    void follow(Appearance appearance) override
    {
        const QColor color = colorFor(appearance);
        // Also ends a loop: setPalette sends a PaletteChange, which eventFilter answers by calling
        // this again.
        if (m_widget->palette().color(m_role) == color)
            return;
        QPalette p = m_widget->palette();
        p.setColor(m_role, color);
        m_widget->setPalette(p);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool handled = AppearanceFollower::eventFilter(watched, event);
        // A style sheet polished again over the widget puts its parent's colour back.
        if (watched == m_widget && event->type() == QEvent::PaletteChange)
            follow(appearance());
        return handled;
    }

private:
    QColor colorFor(Appearance appearance) const
    {
        QColor color = m_token.resolve(appearance);
        // At 1.0 the token keeps whatever alpha it has itself.
        if (m_alpha < 1.0)
            color.setAlphaF(float(m_alpha));
        return color;
    }

    QWidget* m_widget;
    QPalette::ColorRole m_role;
    // Held by reference, so the token must outlive the binding.
    const ColorToken& m_token;
    double m_alpha;
};
} // namespace

void setTokenColor(QWidget* widget, QPalette::ColorRole role, const ColorToken& token, QWidget* drawnIn, double alpha)
{
    // The old binding goes first, or both would keep setting the same role. On a first call this
    // deletes null, which does nothing.
    delete widget->findChild<QObject*>(nameFor(role), Qt::FindDirectChildrenOnly);
    new TokenColorBinding(widget, role, token, drawnIn ? drawnIn : widget, alpha);
}

void setWindowTokenColor(QWidget* window, const ColorToken& token)
{
    delete window->findChild<QObject*>(nameFor(QPalette::Window), Qt::FindDirectChildrenOnly);
    new TokenColorBinding(window, QPalette::Window, token, window, 1.0, true);
}

} // namespace tessarin
