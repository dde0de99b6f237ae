/*
 * Shows a contact's safety number in twelve cells and lets the user mark the contact as verified.
 * showContact() fills the sheet from a record, both at construction and when the stored keys turn
 * out to differ from those on screen. markVerified() starts a coroutine that does the store's work
 * off the main thread and then closes the sheet, shows the newer record or reports a failure in
 * the sheet.
 */
#include "Tessarin/Contacts/SafetyNumberView.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {
namespace {

using AccountPageStyle::Tone;
using Typography::Style;

// The rounded block behind the digits.
class DigitsBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignTokens::secondaryLabel().in(this);
        fill.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

enum class MarkOutcome { marked, keysChanged, contactGone };

// `current` is set only together with keysChanged, which is what allows runMarkVerified() to
// dereference it in that case.
struct MarkResult {
    MarkOutcome outcome = MarkOutcome::contactGone;
    // The stored record when its keys are no longer the ones shown.
    std::optional<ContactRecord> current;
};

// Hands the store the two public keys of the record on screen, so the mark is tied to the number
// the user compared. A refusal does not say why, so the contact is fetched again: no record means
// it is gone, and a record is returned as the one to show next.
MarkResult markIfKeysUnchanged(ChatStore* store, const ContactRecord& shown, const QDateTime& at)
{
    if (store->markContactVerified(shown.userID, shown.ikSigPub, shown.ikDhPub, at))
        return {MarkOutcome::marked, std::nullopt};
    std::optional<ContactRecord> stored = store->fetchContact(shown.userID);
    if (!stored)
        return {MarkOutcome::contactGone, std::nullopt};
    return {MarkOutcome::keysChanged, std::move(stored)};
}

// The contact is a copy in the coroutine's frame and the view is guarded, so the sheet may close
// while the work runs. The model is a plain pointer and has to outlive the coroutine.
QCoro::Task<void> runMarkVerified(AppModel* model, ContactRecord contact, QPointer<SafetyNumberView> view,
                                  std::function<void(QString)> failed)
{
    ChatStore* store = &model->store();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    MarkResult result;
    // Empty means that nothing has failed so far. When the work throws, this text is set and the
    // default outcome in `result` is not looked at.
    QString failure;
    // The work is a local: GCC 12 mishandles temporaries inside an awaited call.
    auto mark = [store, contact, now] { return markIfKeysUnchanged(store, contact, now); };
    try {
        result = co_await offMainThread(std::move(mark));
    } catch (const std::exception& error) {
        // A free function has no tr() of its own, so the class's translation context is named
        // explicitly.
        failure = QCoreApplication::translate("SafetyNumberView", "无法标记为已验证：") + model->userMessage(error);
    }
    if (failure.isEmpty() && result.outcome == MarkOutcome::keysChanged) {
        // The user compared a number that is no longer the one: show the current one instead.
        if (view)
            view->showContact(*result.current);
        co_return;
    }
    if (failure.isEmpty() && result.outcome == MarkOutcome::contactGone)
        failure = QCoreApplication::translate("SafetyNumberView", "无法标记为已验证：找不到这个联系人。");
    if (!failure.isEmpty()) {
        if (view)
            failed(failure);
        co_return;
    }
    // The contacts are reloaded before the sheet closes, so the model has the new state by then.
    // This happens even when the sheet is already gone, since the mark is stored.
    co_await model->reloadContacts();
    model->setBanner(std::nullopt);
    if (view)
        view->accept();
}

} // namespace

SafetyNumberView::Status SafetyNumberView::statusOf(const ContactRecord& contact)
{
    // A recorded identity change comes first: a contact with both this date and the verified flag
    // is shown as changed.
    if (contact.identityChangedAt)
        return Status::changed;
    return contact.verified ? Status::verified : Status::unverified;
}

QStringList SafetyNumberView::cells(const QStringList& groups)
{
    QStringList result;
    // Returns exactly twelve entries, one for each digit label: ten groups are followed by two
    // dashed cells, and groups past the twelfth are left out.
    for (int i = 0; i < 12; ++i)
        result << (i < groups.size() ? groups.at(i) : QStringLiteral("-----"));
    return result;
}

SafetyNumberView::SafetyNumberView(AppModel* model, ContactRecord contact, QWidget* parent)
    : QDialog(parent), m_model(model)
{
    setFixedSize(sheetWidth, sheetHeight);
    setWindowTitle(tr("安全码"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    m_title = AccountPageStyle::label({}, Style::headline, Tone::primary, this);
    header->addWidget(m_title);
    m_status = new IconLabel({}, AppIcon::shield, AppIconVariant::outline, 15, this);
    m_status->titleLabel()->setFont(Typography::font(Style::caption));
    header->addWidget(m_status, 0, Qt::AlignLeft);
    column->addLayout(header);

    // Digits: twelve groups in four rows of three, selectable.
    m_block = new DigitsBlock(this);
    auto* grid = new QGridLayout(m_block);
    grid->setContentsMargins(0, 14, 0, 14);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    const QFont mono = AccountPageStyle::monospaced(Style::title3);
    // Columns 0 and 4 hold no cells; they share the spare width equally and so keep the three
    // digit columns centred.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(4, 1);
    for (int i = 0; i < 12; ++i) {
        auto* cell = new QLabel(m_block);
        cell->setTextFormat(Qt::PlainText);
        cell->setFont(mono);
        cell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Fills row by row: cell 7 goes to row 2, column 2, the middle of the third row.
        grid->addWidget(cell, i / 3, 1 + i % 3, Qt::AlignCenter);
        m_digits << cell;
    }
    column->addWidget(m_block);

    // Explanation.
    auto* explanation = new QVBoxLayout;
    explanation->setSpacing(8);
    explanation->addWidget(AccountPageStyle::label(tr("怎么核对"), Style::subheadline, Tone::primary, this, false, QFont::Medium));
    auto* how = AccountPageStyle::label({}, Style::caption, Tone::secondary, this);
    // Markdown turns the asterisks in the text below into bold type.
    how->setTextFormat(Qt::MarkdownText);
    how->setText(tr("当面、或通过一条你确信没被篡改的渠道（比如当面打电话），让对方在同一个界面上念出他看到的数字。**两边显示的应当完全一致。**"));
    explanation->addWidget(how);
    m_warning = AccountPageStyle::label(
        tr("安全码变更可能只是对方重装了应用，也可能是有人在中间冒充。在核对清楚之前，请勿发送敏感内容。"), Style::caption,
        Tone::danger, this);
    explanation->addWidget(m_warning);
    column->addLayout(explanation);
    column->addStretch(1);

    m_failure = AccountPageStyle::label({}, Style::caption, Tone::danger, this);
    m_failure->hide();
    column->addWidget(m_failure);

    auto* buttons = new QHBoxLayout;
    m_verify = new QPushButton(tr("标记为已验证"), this);
    AccountPageStyle::makeProminent(m_verify, DesignTokens::accent().in(this));
    m_verify->setAutoDefault(false);
    connect(m_verify, &QPushButton::clicked, this, &SafetyNumberView::markVerified);
    buttons->addWidget(m_verify);
    buttons->addStretch(1);
    m_close = new QPushButton(tr("关闭"), this);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    column->addLayout(buttons);

    // Comes last because showContact() writes to the labels and buttons built above.
    showContact(std::move(contact));
}

void SafetyNumberView::showContact(ContactRecord contact)
{
    // markVerified() later sends this same record, so the keys it vouches for are the ones whose
    // digits are on screen.
    m_contact = std::move(contact);
    // The name is data, filled into the one localisable title in one pass, in its own direction.
    m_title->setText(tr("与 %1 的安全码").arg(isolated(labelPreview(m_contact.displayName()))));
    const Status state = status();
    struct Look {
        QString title;
        AppIcon icon;
        const ColorToken& color;
    };
    const Look look = state == Status::changed    ? Look{tr("安全码已变更"), AppIcon::alertTriangle, DesignTokens::systemRed()}
                      : state == Status::verified ? Look{tr("已验证"), AppIcon::shieldCheck, DesignTokens::accent()}
                                                  : Look{tr("尚未验证"), AppIcon::shield, DesignTokens::secondaryLabel()};
    m_status->titleLabel()->setText(look.title);
    m_status->iconView()->setIcon(look.icon, AppIconVariant::outline);
    setTokenColor(m_status->titleLabel(), QPalette::WindowText, look.color);
    m_status->iconView()->setColor(look.color);

    const QStringList groups = m_model->safetyNumberGroups(m_contact);
    const QStringList shown = cells(groups);
    for (int i = 0; i < shown.size(); ++i) {
        m_digits.at(i)->setText(shown.at(i));
        m_digits.at(i)->setAccessibleName(shown.at(i));
    }
    // The block is named with the whole number, so assistive technology can read it in one go as
    // well as cell by cell.
    m_block->setAccessibleName(tr("安全码 ") + groups.join(u' '));

    m_warning->setVisible(state == Status::changed);
    // The button is offered after a key change too, so that a new comparison can be confirmed;
    // only a verified contact has no use for it.
    m_verify->setVisible(state != Status::verified);
}

void SafetyNumberView::markVerified()
{
    // A failure from an earlier attempt is hidden before the new one starts.
    m_failure->hide();
    // The callback keeps its own guarded pointer, because it runs after the awaited work, when the
    // sheet may no longer exist.
    runMarkVerified(m_model, m_contact, this, [view = QPointer<SafetyNumberView>(this)](QString text) {
        if (view)
            view->showFailure(text);
    });
}

void SafetyNumberView::showFailure(const QString& text)
{
    m_failure->setText(text);
    m_failure->show();
}

} // namespace tessarin
