#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessarin {

class AppModel;

// Shown instead of the chats after this device was removed on another device: explains it
// and offers signing in again by scanning a code.
class DeviceRevokedView : public QWidget {
    Q_OBJECT
public:
    explicit DeviceRevokedView(AppModel* model, QWidget* parent = nullptr);

    bool working() const { return m_working; }
    QPushButton* reloginButton() const { return m_button; }
    QLabel* bannerLabel() const { return m_banner; }
    void startRelink();

private:
    void refresh();

    AppModel* m_model;
    bool m_working = false;
    QLabel* m_banner;
    QPushButton* m_button;
};

} // namespace tessarin
