#include "Tessarin/Design/TokenIcon.h"

#include "Tessarin/Design/AppIconImage.h"

#include <QAbstractButton>
#include <QEvent>

namespace tessarin {

namespace {
// Lives on the button it tints; a later call for the same button replaces it.
class TokenIconTint : public QObject {
public:
    TokenIconTint(QAbstractButton* button, AppIcon icon, AppIconVariant variant, double size, const ColorToken& token)
        : QObject(button), m_button(button), m_icon(icon), m_variant(variant), m_size(size), m_token(token),
          m_appearance(DesignTokens::appearanceOf(button))
    {
        setObjectName(QStringLiteral("tokenIconTint"));
        tint();
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::PaletteChange) {
            const Appearance appearance = DesignTokens::appearanceOf(m_button);
            if (appearance != m_appearance) {
                m_appearance = appearance;
                tint();
            }
        }
        return false;
    }

private:
    void tint()
    {
        m_button->setIcon(AppIconImageCache::shared().pixmap(m_icon, m_variant, m_size, m_token.resolve(m_appearance)));
    }

    QAbstractButton* m_button;
    AppIcon m_icon;
    AppIconVariant m_variant;
    double m_size;
    const ColorToken& m_token;
    Appearance m_appearance;
};
} // namespace

void setTokenIcon(QAbstractButton* button, AppIcon icon, AppIconVariant variant, double size, const ColorToken& token)
{
    delete button->findChild<QObject*>(QStringLiteral("tokenIconTint"), Qt::FindDirectChildrenOnly);
    new TokenIconTint(button, icon, variant, size, token);
}

} // namespace tessarin
