#pragma once

#include "Tessarin/Moments/Composer/MomentComposer.h"

#include <QDialog>

class QLabel;

namespace tessarin {

// The window-modal sheet that holds the composer. It cannot be dismissed by the window system;
// Escape reaches the composer's Cancel, and only the presenter closes it. While media is being
// imported the composer is disabled under a progress notice.
class MomentComposerSheet : public QDialog {
    Q_OBJECT
public:
    MomentComposerSheet(MomentComposer::Callbacks callbacks, EmojiListStore& emojiLists,
                        LocalImageThumbnailLoader* thumbnails, QWidget* parent = nullptr);

    MomentComposer* composer() const { return m_composer; }
    // The notice's text, or nothing to hide it.
    void setImportNotice(const std::optional<QString>& notice);
    QWidget* importNotice() const { return m_notice; }
    QLabel* importNoticeLabel() const { return m_noticeLabel; }
    // Closes the sheet for good (the presenter's call).
    void dismiss();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MomentComposer* m_composer;
    QWidget* m_notice;
    QLabel* m_noticeLabel;
    bool m_dismissing = false;
};

} // namespace tessarin
