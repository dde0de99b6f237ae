#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessarin {

class AppModel;
class IconLabel;

// The sheet in which the user compares the 60-digit safety number shared with one contact
// and marks the contact verified.
class SafetyNumberView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 460;
    static constexpr int sheetHeight = 480;

    SafetyNumberView(AppModel* model, ContactRecord contact, QWidget* parent = nullptr);

    enum class Status { changed, verified, unverified };
    static Status statusOf(const ContactRecord& contact);
    // The twelve cells in reading order ("-----" where no group exists).
    static QStringList cells(const QStringList& groups);

    Status status() const { return statusOf(m_contact); }
    QLabel* titleLabel() const { return m_title; }
    IconLabel* statusLabel() const { return m_status; }
    QList<QLabel*> digitLabels() const { return m_digits; }
    QWidget* digitsBlock() const { return m_block; }
    QLabel* warningLabel() const { return m_warning; }
    QLabel* failureLabel() const { return m_failure; }
    QPushButton* verifyButton() const { return m_verify; }
    QPushButton* closeButton() const { return m_close; }

    // Shows the number and state of `contact`, as when a mark finds the stored keys changed.
    void showContact(ContactRecord contact);

private:
    void markVerified();
    void showFailure(const QString& text);

    AppModel* m_model;
    ContactRecord m_contact;
    QLabel* m_title;
    IconLabel* m_status;
    QWidget* m_block;
    QList<QLabel*> m_digits;
    QLabel* m_warning;
    QLabel* m_failure;
    QPushButton* m_verify;
    QPushButton* m_close;
};

} // namespace tessarin
