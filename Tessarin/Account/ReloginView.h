#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QLabel;

namespace tessarin {

class AppModel;

// The page of a device that keeps the records of an account but is signed out: sign in again
// through a signed-in device (asked for as soon as the page shows), or delete the kept records
// after a confirmation.
class ReloginView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageWidth = 420;

    explicit ReloginView(AppModel* model, QWidget* parent = nullptr);

    QPushButton* showQRButton() const { return m_showQR; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* bannerLabel() const { return m_banner; }
    // The open confirmation of the deletion, if any.
    QMessageBox* confirmation() const { return m_confirmation; }
    QPushButton* confirmClearButton() const { return m_confirmClear; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void requestDeviceLink();
    void askToClear();
    void refreshBanner();

    AppModel* m_model;
    bool m_appeared = false;
    QPushButton* m_showQR;
    QPushButton* m_clear;
    QLabel* m_banner;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QPushButton> m_confirmClear;
};

} // namespace tessarin
