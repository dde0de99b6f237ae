#pragma once

#include <QObject>

namespace tessarin {

// Gives every vertical scroll area of the application the hover thumb when it is first
// shown, unless it has one already or never scrolls vertically. Installed once per process.
class HoverScrollInstaller : public QObject {
    Q_OBJECT
public:
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace tessarin
