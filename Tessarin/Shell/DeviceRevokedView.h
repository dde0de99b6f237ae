#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;
class QPushButton;

namespace tessarin {

class AppModel;

// Shown instead of the chats after this device was removed on another device: explains it
// and offers signing in again by scanning a code. That erases this device's account keys, so
// the button first asks, naming what is lost.
class DeviceRevokedView : public QWidget {
    Q_OBJECT
public:
    explicit DeviceRevokedView(AppModel* model, QWidget* parent = nullptr);

    bool working() const { return m_working; }
    QPushButton* reloginButton() const { return m_button; }
    QLabel* bannerLabel() const { return m_banner; }
    // Asks before erasing; the relink starts only from the question's destructive button.
    void requestRelink();
    // The question on show, null when none is.
    QMessageBox* relinkConfirmation() const;
    void startRelink();

private:
    void refresh();

    AppModel* m_model;
    bool m_working = false;
    QLabel* m_banner;
    QPushButton* m_button;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tessarin
