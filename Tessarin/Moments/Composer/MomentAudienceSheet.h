#pragma once

#include "Tessarin/Moments/Composer/MomentAudienceSelection.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QPushButton;

namespace tessarin {

// "谁可以看": picks who may see the new post. It edits a working copy and hands it back only on
// "确定"; it never closes itself. The modes offered are everyone and only me.
class MomentAudienceSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 360;

    MomentAudienceSheet(MomentAudienceSelection initial, std::function<void()> onCancel,
                        std::function<void(const MomentAudienceSelection&)> onConfirm, QWidget* parent = nullptr);

    const MomentAudienceSelection& selection() const { return m_selection; }
    void choose(MomentAudienceMode mode);
    QAbstractButton* row(MomentAudienceMode mode) const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    void dismiss();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    class ModeRow;
    MomentAudienceSelection m_selection;
    std::function<void()> m_onCancel;
    std::function<void(const MomentAudienceSelection&)> m_onConfirm;
    QList<ModeRow*> m_rows;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    bool m_dismissing = false;
};

} // namespace tessarin
