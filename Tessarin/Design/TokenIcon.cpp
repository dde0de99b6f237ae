/*
 * Tints a built-in icon with a colour token and hands the picture to a button or menu entry, again
 * at each change of appearance. Both entry points remove the previous tint from the owner and then
 * attach a new one, which differs only in the function that sets the picture.
 */
#include "Tessarin/Design/TokenIcon.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppearanceFollower.h"

#include <QAbstractButton>
#include <QAction>

#include <functional>

namespace tessarin {

namespace {
// Lives on what it tints (the button or the menu entry); a later call for it replaces it.
class TokenIconTint : public AppearanceFollower {
public:
    using Apply = std::function<void(const QPixmap&)>;

    TokenIconTint(QObject* owner, QWidget* drawnIn, Apply apply, AppIcon icon, AppIconVariant variant, double size,
                  const ColorToken& token)
        : AppearanceFollower(owner, drawnIn), m_apply(std::move(apply)), m_icon(icon), m_variant(variant), m_size(size),
          m_token(token)
    {
        setObjectName(QStringLiteral("tokenIconTint"));
        // Sets the first picture at once; `m_apply` and the other members it uses are initialised
        // by now.
        follow(appearance());
    }

protected:
    void follow(Appearance appearance) override
    {
        m_apply(AppIconImageCache::shared().pixmap(m_icon, m_variant, m_size, m_token.resolve(appearance)));
    }

private:
    Apply m_apply;
    AppIcon m_icon;
    AppIconVariant m_variant;
    double m_size;
    // A reference: the token is resolved again at each change and must live as long as the tint.
    const ColorToken& m_token;
};

void replaceTint(QObject* owner)
{
    // Finds the earlier tint by the name its constructor sets, so the two strings must stay equal.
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
    // An action is not a widget and has no appearance of its own, so it is read from `drawnIn`.
    new TokenIconTint(action, drawnIn, [action](const QPixmap& pixmap) { action->setIcon(pixmap); }, icon, variant,
                      size, token);
}

} // namespace tessarin
