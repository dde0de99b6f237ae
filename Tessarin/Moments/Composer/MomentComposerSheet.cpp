/*
 * Holds a composer in a fixed-size window-modal dialog that neither the window system nor Escape
 * can close. Both close paths are overridden: closeEvent() ignores the request until dismiss() has
 * set m_dismissing, and reject() clicks the composer's own cancel button instead of ending the
 * dialog. The notice box lies outside the layout, so it floats over the composer and has to be
 * centred by hand whenever it is shown or the sheet changes size.
 */
#include "Tessarin/Moments/Composer/MomentComposerSheet.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tessarin {

namespace {

class NoticeBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, QColor::fromRgbF(0.96f, 0.96f, 0.96f, 0.96f));
    }
};

} // namespace

MomentComposerSheet::MomentComposerSheet(MomentComposer::Callbacks callbacks, EmojiListStore& emojiLists,
                                         LocalImageThumbnailLoader* thumbnails, QWidget* parent)
    : QDialog(parent), m_composer(new MomentComposer(std::move(callbacks), emojiLists, thumbnails)), m_notice(new NoticeBox(this)),
      m_noticeLabel(new QLabel)
{
    setWindowModality(Qt::WindowModal);
    QPalette palette = DesignTokens::palette(Appearance::light);
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_composer);
    setFixedSize(MomentComposer::sheetWidth, MomentComposer::sheetHeight);

    auto* noticeLayout = new QHBoxLayout(m_notice);
    noticeLayout->setContentsMargins(20, 20, 20, 20);
    noticeLayout->setSpacing(10);
    noticeLayout->addWidget(new Spinner(18, m_notice));
    // Plain text, so that markup characters in a notice are shown as they are.
    m_noticeLabel->setTextFormat(Qt::PlainText);
    m_noticeLabel->setFont(Typography::font(Typography::Style::body));
    noticeLayout->addWidget(m_noticeLabel);
    m_notice->hide();
}

void MomentComposerSheet::setImportNotice(const std::optional<QString>& notice)
{
    // A disabled composer also makes reject() ignore Escape, so the sheet cannot be cancelled
    // while the notice is up.
    m_composer->setEnabled(!notice);
    m_noticeLabel->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    if (notice) {
        // Sized before it is moved, because centring needs the width and height for the new text.
        m_notice->adjustSize();
        m_notice->move((width() - m_notice->width()) / 2, (height() - m_notice->height()) / 2);
        // The layout makes the composer a child of the sheet after the notice was created, which
        // stacks it higher; without this the notice would be covered.
        m_notice->raise();
    }
}

void MomentComposerSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_notice->move((width() - m_notice->width()) / 2, (height() - m_notice->height()) / 2);
}

void MomentComposerSheet::dismiss()
{
    // Set before done(), so that a close event from here on is let through by closeEvent().
    m_dismissing = true;
    done(QDialog::Accepted);
}

void MomentComposerSheet::reject()
{
    // Escape that no child took: the composer's Cancel, when it is enabled.
    if (m_composer->isEnabled() && m_composer->cancelButton()->isEnabled())
        m_composer->cancelButton()->click();
}

void MomentComposerSheet::closeEvent(QCloseEvent* event)
{
    if (m_dismissing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

} // namespace tessarin
