#pragma once

#include <QDialog>

#include <functional>

class QPushButton;

namespace tessarin {

// "将此次编辑保留?" asked when a composer with content is cancelled: keep (Return), do not keep,
// or Escape to go back to the composer. It only calls back; the presenter closes it.
class MomentKeepDraftDialog : public QDialog {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onKeep;
        std::function<void()> onDiscard;
        std::function<void()> onEscape;
    };

    explicit MomentKeepDraftDialog(Callbacks callbacks, QWidget* parent = nullptr);

    QPushButton* keepButton() const { return m_keep; }
    QPushButton* discardButton() const { return m_discard; }
    void dismiss();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    Callbacks m_callbacks;
    QPushButton* m_discard;
    QPushButton* m_keep;
    bool m_dismissing = false;
};

} // namespace tessarin
