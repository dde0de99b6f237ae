#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessarin {

class AppModel;

// The page of a locked account: one unlock button that asks the model to check the device
// owner. Nothing starts until the button is pressed.
class LockedAccountView : public QWidget {
    Q_OBJECT
public:
    explicit LockedAccountView(AppModel* model, QWidget* parent = nullptr);

    bool isUnlocking() const { return m_unlocking; }
    QPushButton* unlockButton() const { return m_unlock; }
    QLabel* bannerLabel() const { return m_banner; }
    QLabel* helpLabel() const { return m_help; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void unlock();
    void setUnlocking(bool unlocking);
    void refreshBanner();

    AppModel* m_model;
    bool m_unlocking = false;
    QLabel* m_help;
    QPushButton* m_unlock;
    QLabel* m_banner;
};

} // namespace tessarin
