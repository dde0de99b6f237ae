#include "Tessarin/Design/TokenIcon.h"

#include "Tessarin/Design/AppIconImage.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>

#include <functional>

namespace tessarin {

namespace {
// Lives on what it tints (the button or the menu entry); a later call for it replaces it.
class TokenIconTint : public QObject {
public:
    using Apply = std::function<void(const QPixmap&)>;

    TokenIconTint(QObject* owner, QWidget* drawnIn, Apply apply, AppIcon icon, AppIconVariant variant, double size,
                  const ColorToken& token)
        : QObject(owner), m_drawnIn(drawnIn), m_apply(std::move(apply)), m_icon(icon), m_variant(variant), m_size(size),
          m_token(token), m_appearance(DesignTokens::appearanceOf(drawnIn))
    {
        setObjectName(QStringLiteral("tokenIconTint"));
        tint();
        drawnIn->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_drawnIn && event->type() == QEvent::PaletteChange) {
            const Appearance appearance = DesignTokens::appearanceOf(m_drawnIn);
            if (appearance != m_appearance) {
                m_appearance = appearance;
                tint();
            }
        }
        return false;
    }

private:
    void tint() { m_apply(AppIconImageCache::shared().pixmap(m_icon, m_variant, m_size, m_token.resolve(m_appearance))); }

    QWidget* m_drawnIn;
    Apply m_apply;
    AppIcon m_icon;
    AppIconVariant m_variant;
    double m_size;
    const ColorToken& m_token;
    Appearance m_appearance;
};

void replaceTint(QObject* owner)
{
    delete owner->findChild<QObject*>(QStringLiteral("tokenIconTint"), Qt::FindDirectChildrenOnly);
}
} // namespace

void setTokenIcon(QAbstractButton* button, AppIcon icon, AppIconVariant variant, double size, const ColorToken& token)
{
    replaceTint(button);
    new TokenIconTint(button, button, [button](const QPixmap& pixmap) { button->setIcon(pixmap); }, icon, variant,
                      size, token);
}

void setTokenIcon(QAction* action, QWidget* drawnIn, AppIcon icon, AppIconVariant variant, double size,
                  const ColorToken& token)
{
    replaceTint(action);
    new TokenIconTint(action, drawnIn, [action](const QPixmap& pixmap) { action->setIcon(pixmap); }, icon, variant,
                      size, token);
}

} // namespace tessarin
