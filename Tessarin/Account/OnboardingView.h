#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tessarin {

class AppModel;

// The first-run page: registers a new account from a user name and an invite code, or starts
// signing in through a device that is already signed in. Registration and its errors belong
// to the model; the page shows the model's banner.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    enum class Field { username, invite };

    static constexpr int pageWidth = 420;

    explicit OnboardingView(AppModel* model, QWidget* parent = nullptr);

    bool canSubmit() const;
    bool isWorking() const { return m_isWorking; }
    // Starts a registration when the fields allow it and none runs.
    void submit();

    QLineEdit* usernameField() const { return m_username; }
    QLineEdit* inviteField() const { return m_invite; }
    QPushButton* registerButton() const { return m_register; }
    QPushButton* scanLoginButton() const { return m_scanLogin; }
    QLabel* bannerLabel() const { return m_banner; }
    QProgressBar* progress() const { return m_progress; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void requestScanLogin();
    void setWorking(bool working);
    void updateButton();
    void refreshBanner();

    AppModel* m_model;
    bool m_isWorking = false;
    QLineEdit* m_username;
    QLineEdit* m_invite;
    QLabel* m_banner;
    QPushButton* m_register;
    QProgressBar* m_progress;
    QPushButton* m_scanLogin;
};

} // namespace tessarin
