#pragma once

#include "Tessarin/Model/SettingsStorageUsage.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QLocale;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace tessarin {

// The storage sheet of the account page: the measured sizes, and the clean-up of attachment
// files nothing refers to, behind its own confirmation. It only shows what the page gives it.
class AccountStorageSheet : public QDialog {
    Q_OBJECT
public:
    explicit AccountStorageSheet(QWidget* parent = nullptr);

    // Sizes are written in `locale`, the interface's.
    void setUsage(const std::optional<SettingsStorageUsage>& usage, const QLocale& locale);
    void setBusy(bool busy);
    void setCleanupResult(const std::optional<QString>& result);

    // A byte count as the interface shows sizes: decimal units, one decimal.
    static QString byteCountText(qint64 bytes, const QLocale& locale);

    QLabel* databaseValue() const { return m_values[0]; }
    QLabel* attachmentValue() const { return m_values[1]; }
    QLabel* otherValue() const { return m_values[2]; }
    QLabel* totalValue() const { return m_values[3]; }
    QWidget* figures() const { return m_figures; }
    QPushButton* cleanupButton() const { return m_cleanup; }
    QLabel* cleanupResultLabel() const { return m_result; }
    QPushButton* doneButton() const { return m_done; }
    QMessageBox* cleanupConfirmation() const;

signals:
    void cleanupConfirmed();

private:
    QWidget* m_figures;
    QLabel* m_values[4];
    QPushButton* m_cleanup;
    QLabel* m_result;
    QPushButton* m_done;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tessarin
