#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessarin {

class AppModel;
class IconLabel;
struct LocalIdentity;

// The "账号与设备" sheet: the own user ID with a copy button, this device with "添加设备",
// and the own half of every safety number. It changes nothing in the model.
class OwnProfileDetailsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 390;

    OwnProfileDetailsView(AppModel* model, std::function<void()> onAddDevice, QWidget* parent = nullptr);

    // The user's own 30 digits of every safety number they share.
    static QString fingerprint(const LocalIdentity& identity);
    static QString deviceLabel(const LocalIdentity& identity);

    bool copied() const { return m_copied; }
    void copyUserID();

    QPushButton* closeButton() const { return m_close; }
    // Null while the model has no identity.
    QLabel* userIDLabel() const { return m_userID; }
    QPushButton* copyButton() const { return m_copy; }
    IconLabel* deviceLabelView() const { return m_device; }
    QPushButton* addDeviceButton() const { return m_addDevice; }
    QLabel* fingerprintLabel() const { return m_fingerprint; }

private:
    void rebuild();
    // The width is fixed; the height follows the content.
    void fitHeight();

    AppModel* m_model;
    std::function<void()> m_onAddDevice;
    bool m_copied = false;
    QString m_shownUserID;
    QVBoxLayout* m_column;
    QWidget* m_identitySections = nullptr;
    QPushButton* m_close;
    QLabel* m_userID = nullptr;
    QPushButton* m_copy = nullptr;
    IconLabel* m_device = nullptr;
    QPushButton* m_addDevice = nullptr;
    QLabel* m_fingerprint = nullptr;
};

} // namespace tessarin
