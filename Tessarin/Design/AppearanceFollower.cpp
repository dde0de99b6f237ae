/*
 * Turns a widget's palette changes into calls to `follow`, made only when its light or dark
 * appearance flips. The constructor records the current appearance and installs the event filter,
 * which compares later readings with that record. `followAppearance` wraps a plain function in
 * such a follower.
 */
#include "Tessarin/Design/AppearanceFollower.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace tessarin {

namespace {

class AppearanceCall : public AppearanceFollower {
public:
    AppearanceCall(QObject* owner, QWidget* drawnIn, std::function<void(Appearance)> apply)
        : AppearanceFollower(owner, drawnIn), m_apply(std::move(apply))
    {
        // Called here because the base constructor cannot reach this override, and m_apply is not
        // built until the base is done.
        follow(appearance());
    }

protected:
    void follow(Appearance appearance) override { m_apply(appearance); }

private:
    std::function<void(Appearance)> m_apply;
};

} // namespace

// current() reads m_drawnIn and m_ofApplication, so both must stay declared before m_appearance.
AppearanceFollower::AppearanceFollower(QObject* owner, QWidget* drawnIn, bool ofApplication)
    : QObject(owner), m_drawnIn(drawnIn), m_ofApplication(ofApplication), m_appearance(current())
{
    drawnIn->installEventFilter(this);
}

Appearance AppearanceFollower::current() const
{
    if (!m_ofApplication)
        return DesignTokens::appearanceOf(m_drawnIn);
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

bool AppearanceFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_drawnIn && event->type() == QEvent::PaletteChange) {
        const Appearance appearance = current();
        if (appearance != m_appearance) {
            m_appearance = appearance;
            follow(appearance);
        }
    }
    // False lets the widget still handle its own palette change.
    return false;
}

void followAppearance(QObject* owner, QWidget* drawnIn, std::function<void(Appearance)> apply)
{
    new AppearanceCall(owner, drawnIn, std::move(apply));
}

} // namespace tessarin
