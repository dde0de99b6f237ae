#pragma once

#include <QAbstractButton>

namespace tessarin {

// A small painted on/off switch, tinted with the brand colour when on.
class SidebarSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarSwitch(const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessarin
