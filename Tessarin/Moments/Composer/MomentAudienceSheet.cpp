/*
 * Runs the audience dialog around a working copy of the selection. A clicked row goes to choose(),
 * which either sets the mode directly or records it in m_choosingFriends and opens the friend
 * chooser. The chooser's callbacks clear that field again, and presentFriendsSheet() opens or
 * closes the chooser to match it. The row marks and the confirm button are derived from
 * m_selection by refresh(), so it has to run after a change to the selection.
 */
#include "Tessarin/Moments/Composer/MomentAudienceSheet.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendsSheet.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

// A checkable row that paints its own round mark, title, subtitle and bottom line. Checking a row
// does not uncheck the others; refresh() in the sheet does that.
class MomentAudienceSheet::ModeRow : public QAbstractButton {
public:
    ModeRow(MomentAudienceMode mode, QWidget* parent = nullptr) : QAbstractButton(parent), m_mode(mode)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(62);
        // The texts are only painted, so assistive tools need them set here.
        setAccessibleName(MomentAudience::title(mode));
        setAccessibleDescription(MomentAudience::subtitle(mode));
    }
    MomentAudienceMode mode() const { return m_mode; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor green = DesignTokens::brandGreen().light;
        const QColor secondary = DesignTokens::secondaryLabel().light;
        // The half-pixel offset lets the 1-pixel outline cover whole pixels: at height 62 the mark
        // spans y 23.5 to 38.5 and its stroke 23 to 39.
        const QRectF mark(0.5, (height() - 16) / 2.0 + 0.5, 15, 15);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(green);
            painter.drawEllipse(mark);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QRectF(mark.center() - QPointF(2.5, 2.5), QSizeF(5, 5)));
        }
        // The white brush of the inner dot must go first, or the outline ellipse would paint over
        // the filled mark.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(isChecked() ? green : secondary, 1));
        painter.drawEllipse(mark);
        const QFont body = Typography::font(Typography::Style::body);
        const QFont callout = Typography::font(Typography::Style::callout);
        const int textLeft = 16 + 12;
        // The two modes that lead on to the friend chooser say so.
        const bool leadsOn = m_mode == MomentAudienceMode::included || m_mode == MomentAudienceMode::excluded;
        // Keeps the text clear of the 13-pixel arrow and a 12-pixel gap. In a 300-pixel row the
        // text runs from 28 to 275.
        const int textRight = leadsOn ? width() - 13 - 12 : width();
        if (leadsOn)
            AppIconView::paint(painter, QRectF(width() - 13, (height() - 13) / 2.0, 13, 13), AppIcon::chevronRight,
                               AppIconVariant::outline, secondary);
        const int titleHeight = QFontMetrics(body).height();
        const int subtitleHeight = QFontMetrics(callout).height();
        // Centres both lines as one block with 4 pixels between them: heights of 20 and 16 in a
        // 62-pixel row give a top of 11.
        const int top = (height() - titleHeight - 4 - subtitleHeight) / 2;
        painter.setFont(body);
        painter.setPen(DesignTokens::primaryLabel().light);
        painter.drawText(QRect(textLeft, top, textRight - textLeft, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         MomentAudience::title(m_mode));
        painter.setFont(callout);
        painter.setPen(secondary);
        painter.drawText(QRect(textLeft, top + titleHeight + 4, textRight - textLeft, subtitleHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, MomentAudience::subtitle(m_mode));
        painter.setPen(DesignTokens::separator().light);
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    MomentAudienceMode m_mode;
};

MomentAudienceSheet::MomentAudienceSheet(AppModel* model, ProfileAvatarStore* avatarStore,
                                         MomentAudienceSelection initial, std::function<void()> onCancel,
                                         std::function<void(const MomentAudienceSelection&)> onConfirm,
                                         QWidget* parent)
    : QDialog(parent), m_model(model), m_avatarStore(avatarStore), m_selection(std::move(initial)), m_onCancel(std::move(onCancel)),
      m_onConfirm(std::move(onConfirm)), m_cancel(new MomentDialogButton(tr("取消"), false)),
      m_confirm(new MomentDialogButton(tr("确定"), true))
{
    setWindowModality(Qt::WindowModal);
    // The rows paint with the light colours, so the dialog fixes a light palette and white window
    // to match.
    QPalette palette = DesignTokens::palette(Appearance::light);
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(28);
    auto* title = new QLabel(tr("谁可以看"));
    title->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    layout->addWidget(title);
    auto* modes = new QVBoxLayout;
    modes->setSpacing(0);
    for (MomentAudienceMode mode : {MomentAudienceMode::everyone, MomentAudienceMode::onlyMe,
                                    MomentAudienceMode::included, MomentAudienceMode::excluded}) {
        auto* row = new ModeRow(mode);
        // Listens to clicked, which setChecked() does not emit, so refresh() can set the marks
        // without coming back into choose().
        connect(row, &QAbstractButton::clicked, this, [this, mode] { choose(mode); });
        m_rows.append(row);
        modes->addWidget(row);
    }
    layout->addLayout(modes);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(30, 20, 30, 0);
    buttons->setSpacing(10);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The button's state dates from the last refresh(), so the condition is tested again at
        // the click.
        if (canConfirm() && m_onConfirm)
            m_onConfirm(m_selection);
    });
    // Friends leaving the contacts can take away the last chosen one.
    if (m_model)
        connect(m_model, &AppModel::contactsChanged, this, [this] { refresh(); });
    // Needs the rows and buttons in place. An initial included mode without any current contact
    // starts with confirming disabled.
    refresh();
}

// The chooser's callbacks capture this sheet, so it is deleted here while the members still exist,
// not later with the other child widgets.
MomentAudienceSheet::~MomentAudienceSheet()
{
    if (m_friendsSheet) {
        m_friendsSheet->dismiss();
        delete m_friendsSheet;
    }
}

void MomentAudienceSheet::choose(MomentAudienceMode mode)
{
    if (mode == MomentAudienceMode::included || mode == MomentAudienceMode::excluded) {
        // Also when it is the mode already: the chooser opens with its friends preselected.
        m_choosingFriends = mode;
        // The row's own click ticked it; the mark stays on the current mode until confirmed.
        refresh();
        presentFriendsSheet();
        return;
    }
    m_selection.mode = mode;
    // Clicking the row of the current mode unticks it; this ticks it again.
    refresh();
}

MomentAudienceFriendsSheet* MomentAudienceSheet::friendsSheet() const
{
    return m_friendsSheet;
}

bool MomentAudienceSheet::canConfirm() const
{
    const QSet<UserID>* chosen = nullptr;
    switch (m_selection.mode) {
    case MomentAudienceMode::everyone:
    case MomentAudienceMode::onlyMe:
        return true;
    case MomentAudienceMode::included:
        chosen = &m_selection.included;
        break;
    case MomentAudienceMode::excluded:
        chosen = &m_selection.excluded;
        break;
    }
    if (!m_model || !chosen)
        return false;
    const AppModel::ContactMap& contacts = m_model->contacts();
    // Ids that are no longer contacts stay in the set but do not count: a set holding only such
    // ids cannot be confirmed.
    return std::any_of(chosen->begin(), chosen->end(), [&](const UserID& user) { return contacts.contains(user); });
}

// The selection is untouched and choose() already restored the marks, so no refresh() is needed.
void MomentAudienceSheet::cancelFriends()
{
    m_choosingFriends.reset();
    presentFriendsSheet();
}

// Does nothing unless a choice is pending. Only the set of the pending mode is replaced. An empty
// result is accepted too and the mode still changes, but canConfirm() then keeps the confirm
// button disabled.
void MomentAudienceSheet::confirmFriends(const QSet<UserID>& chosen)
{
    if (!m_choosingFriends)
        return;
    const MomentAudienceMode mode = *m_choosingFriends;
    if (mode == MomentAudienceMode::included)
        m_selection.included = chosen;
    else
        m_selection.excluded = chosen;
    m_selection.mode = mode;
    m_choosingFriends.reset();
    presentFriendsSheet();
    refresh();
}

// Closes the open chooser, if there is one, then opens a new one when m_choosingFriends is set.
// The new chooser starts from the set stored for that mode.
void MomentAudienceSheet::presentFriendsSheet()
{
    if (m_friendsSheet) {
        MomentAudienceFriendsSheet* open = m_friendsSheet;
        m_friendsSheet = nullptr;
        open->dismiss();
        // This can run inside a callback from the chooser itself, so its deletion waits for the
        // event loop.
        open->deleteLater();
    }
    if (!m_choosingFriends)
        return;
    const MomentAudienceMode mode = *m_choosingFriends;
    auto* sheet = new MomentAudienceFriendsSheet(
        m_model, m_avatarStore, mode, mode == MomentAudienceMode::included ? m_selection.included : m_selection.excluded,
        [this] { cancelFriends(); }, [this](const QSet<UserID>& chosen) { confirmFriends(chosen); }, this);
    m_friendsSheet = sheet;
    sheet->open();
}

void MomentAudienceSheet::refresh()
{
    for (ModeRow* row : std::as_const(m_rows))
        row->setChecked(row->mode() == m_selection.mode);
    m_confirm->setEnabled(canConfirm());
}

QAbstractButton* MomentAudienceSheet::row(MomentAudienceMode mode) const
{
    for (ModeRow* row : m_rows) {
        if (row->mode() == mode)
            return row;
    }
    return nullptr;
}

// The flag goes first, so that a close event raised while the dialog is closing is let through.
// The result code is Accepted even after a cancel; the outcome travels through the callbacks
// instead.
void MomentAudienceSheet::dismiss()
{
    m_dismissing = true;
    done(QDialog::Accepted);
}

// Escape arrives here through QDialog. The base version is not called, so the dialog stays open
// until dismiss().
void MomentAudienceSheet::reject()
{
    if (m_onCancel)
        m_onCancel();
}

void MomentAudienceSheet::closeEvent(QCloseEvent* event)
{
    if (m_dismissing) {
        QDialog::closeEvent(event);
        return;
    }
    // Before dismiss(), a request to close the window is refused without calling m_onCancel.
    event->ignore();
}

} // namespace tessarin
