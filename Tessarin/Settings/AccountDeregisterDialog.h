#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tessarin {

// The last step before the account's last device deregisters it: the account name must be typed
// exactly (no trimming, no case folding) before "永久注销账号" is enabled. Every opening starts empty.
class AccountDeregisterDialog : public QDialog {
    Q_OBJECT
public:
    explicit AccountDeregisterDialog(const QString& username, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* deregisterButton() const { return m_deregister; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void deregisterConfirmed();

private:
    QString m_username;
    QLineEdit* m_name;
    QPushButton* m_deregister;
    QPushButton* m_cancel;
};

} // namespace tessarin
