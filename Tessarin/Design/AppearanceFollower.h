#pragma once

#include "Tessarin/Design/DesignTokens.h"

#include <QObject>

#include <functional>

class QWidget;

namespace tessarin {

// Lives on what it colours (a widget, a button, a menu entry) and calls `follow` again whenever
// the appearance `drawnIn` is drawn in changes, where a colour resolved once would keep the old
// one. With `ofApplication` the appearance is the application's, read when `drawnIn` is told of a
// change (for a window whose own background is what it colours). The subclass calls
// `follow(appearance())` once it is built.
class AppearanceFollower : public QObject {
public:
    AppearanceFollower(QObject* owner, QWidget* drawnIn, bool ofApplication = false);

protected:
    virtual void follow(Appearance appearance) = 0;
    Appearance appearance() const { return m_appearance; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Appearance current() const;

    QWidget* m_drawnIn;
    bool m_ofApplication;
    Appearance m_appearance;
};

// Runs `apply` now and again whenever the appearance `drawnIn` is drawn in changes: a palette or a
// style sheet keeps the colours it was written with. Lives on `owner`.
void followAppearance(QObject* owner, QWidget* drawnIn, std::function<void(Appearance)> apply);

} // namespace tessarin
