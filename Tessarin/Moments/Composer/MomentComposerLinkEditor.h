#pragma once

#include "Tessarin/Moments/Composer/MomentComposer.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessarin {

// The sheet over the composer in which the post's link is typed: address, optional title, a
// button asking the host to read the page's title, the host's report on that read and inline
// warnings. Both fields write straight through to the host's draft; closing commits nothing.
class MomentComposerLinkEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 360;

    struct Callbacks {
        std::function<void(const QString&)> setLinkURL;
        std::function<void(const QString&)> setLinkTitle;
        std::function<void()> onFetchLinkTitle;
    };

    explicit MomentComposerLinkEditor(Callbacks callbacks, QWidget* parent = nullptr);

    void setInputs(const MomentComposer::Inputs& inputs);

    static bool addressValid(const QString& linkURL);
    static bool addressErrorShown(const QString& linkURL);
    static bool titleErrorShown(const QString& linkTitle);

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* titleField() const { return m_title; }
    QPushButton* fetchButton() const { return m_fetch; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* addressErrorLabel() const { return m_addressError; }
    QLabel* titleErrorLabel() const { return m_titleError; }
    QPushButton* doneButton() const { return m_done; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Callbacks m_callbacks;
    QLineEdit* m_address;
    QLineEdit* m_title;
    QPushButton* m_fetch;
    QLabel* m_status;
    QLabel* m_addressError;
    QLabel* m_titleError;
    QPushButton* m_done;
};

} // namespace tessarin
