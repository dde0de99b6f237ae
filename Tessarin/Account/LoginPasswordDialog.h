#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tessarin {

// Asks for the desktop login password before the account unlocks.
class LoginPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginPasswordDialog(const QString& reason, QWidget* parent = nullptr);
    ~LoginPasswordDialog() override;

    // The typed password as UTF-8; the field is cleared.
    QByteArray takePassword();
    QLineEdit* passwordField() const { return m_password; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    QLineEdit* m_password;
    QPushButton* m_confirm;
};

} // namespace tessarin
