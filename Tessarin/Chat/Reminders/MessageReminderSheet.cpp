/*
 * Lets the user pick a moment and hands it to the reminder center as a notification request. The
 * preset rows and the date picker both end in schedule(), which awaits permission, then awaits the
 * adding of the request, and then reports through m_onDone. Either wait can outlast the sheet, so
 * code after it must check that the sheet still exists. A failure keeps the sheet open with a
 * message and leaves m_onDone uncalled. present() installs a callback that closes the sheet; a
 * sheet built directly is left to its creator.
 */
#include "Tessarin/Chat/Reminders/MessageReminderSheet.h"

#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Platform/DateFormat/SkeletonDateFormatter.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// Takes the hour in local time. The result can be invalid, so callers check it before offering it.
QDateTime atTime(const QDate& day, int hour)
{
    return QDateTime(day, QTime(hour, 0, 0));
}

// The token's colour with its alpha (without it the secondary grey is drawn as the primary black
// or white), written again when the sheet's appearance switches while it is open: a style sheet
// keeps the colour it was written with, nearly black on the dark sheet.
void colourLabel(QLabel* label, const ColorToken& token, QWidget* sheet)
{
    // The token is captured by reference and read again at each switch, so it has to live as long
    // as the label follows the appearance.
    followAppearance(label, sheet, [label, &token, sheet](Appearance) {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(token.in(sheet).name(QColor::HexArgb)));
    });
}

} // namespace

QString MessageReminderSheet::dateText(const QDateTime& date, const QLocale& locale)
{
    // The locale's own order and words: a fixed "MMM d" read "12月 21" in Chinese.
    return SkeletonDateFormatter(QStringLiteral("MMMdjmm"), locale).format(date);
}

MessageReminderSheet::MessageReminderSheet(ConversationID conversationID, QString summary, Done onDone,
                                           std::shared_ptr<ReminderCenter> center, QWidget* parent)
    : QDialog(parent), m_conversationID(conversationID), m_summary(std::move(summary)), m_onDone(std::move(onDone)),
      m_center(std::move(center)), m_custom(QDateTime::currentDateTime().addSecs(3600)), m_presetBox(new QVBoxLayout),
      m_picker(new QDateTimeEdit(this)), m_failureLabel(new QLabel(this))
{
    setWindowTitle(tr("提醒"));
    setMinimumSize(360, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(tr("提醒"), this);
    title->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    layout->addWidget(title);
    m_presetBox->setSpacing(2);
    layout->addLayout(m_presetBox);

    auto* customHeader = new QLabel(tr("自定义时间"), this);
    customHeader->setFont(Typography::font(Typography::Style::caption));
    layout->addSpacing(8);
    layout->addWidget(customHeader);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new QLabel(tr("提醒时间"), this));
    m_picker->setCalendarPopup(true);
    m_picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_picker->setDateTime(m_custom);
    pickerRow->addWidget(m_picker, 1);
    layout->addLayout(pickerRow);
    auto* remindAt = new QPushButton(tr("在此时间提醒"), this);
    layout->addWidget(remindAt, 0, Qt::AlignLeft);
    // Failure texts can come from an exception, so they are shown literally: markup in them must
    // not be rendered.
    m_failureLabel->setTextFormat(Qt::PlainText);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setFont(Typography::font(Typography::Style::footnote));
    colourLabel(m_failureLabel, DesignTokens::systemRed(), this);
    m_failureLabel->hide();
    layout->addWidget(m_failureLabel);
    layout->addStretch();
    // Reminders are kept on this device: say what happens to one due while Tessarin is closed.
    auto* keeping = new QLabel(tr("提醒保存在本机：Tessarin 未运行时到期的提醒，会在下次打开时送达。"), this);
    keeping->setWordWrap(true);
    keeping->setFont(Typography::font(Typography::Style::footnote));
    colourLabel(keeping, DesignTokens::secondaryLabel(), this);
    layout->addWidget(keeping);
    auto* cancelButton = new QPushButton(tr("取消"), this);
    layout->addWidget(cancelButton, 0, Qt::AlignRight);

    // Connected before refreshPresets() runs: when that raises the picker's minimum above the
    // picked time, the picker moves forward and m_custom follows through this signal.
    connect(m_picker, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) { m_custom = value; });
    connect(remindAt, &QPushButton::clicked, this, [this] { schedule(m_custom); });
    connect(cancelButton, &QPushButton::clicked, this, &MessageReminderSheet::cancel);
    refreshPresets();
}

// The list is in a fixed order, not sorted by time. At 19:45 it gives 20:15, 20:45, tonight 20:00
// and tomorrow 09:00. At exactly 20:00 tonight's entry is gone, because the comparison is strict.
// Tomorrow means the next calendar day, so at 00:10 that entry lies almost 33 hours ahead.
QList<MessageReminderSheet::Preset> MessageReminderSheet::presets(const QDateTime& now)
{
    QList<Preset> list{{tr("30 分钟后"), now.addSecs(1800)}, {tr("1 小时后"), now.addSecs(3600)}};
    const QDateTime tonight = atTime(now.date(), 20);
    if (tonight.isValid() && tonight > now)
        list.append({tr("今晚 20:00"), tonight});
    const QDateTime tomorrow = atTime(now.date().addDays(1), 9);
    if (tomorrow.isValid())
        list.append({tr("明天 09:00"), tomorrow});
    return list;
}

void MessageReminderSheet::refreshPresets()
{
    // Deleting a row also takes it out of m_presetBox and destroys its labels. The list is cleared
    // at once because its pointers are dangling from here on.
    qDeleteAll(m_presetRows);
    m_presetRows.clear();
    const QDateTime now = QDateTime::currentDateTime();
    for (const Preset& preset : presets(now)) {
        auto* row = new QPushButton(this);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(34);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 0, 8, 0);
        auto* name = new QLabel(preset.title, row);
        auto* when = new QLabel(dateText(preset.date, QLocale()), row);
        colourLabel(when, DesignTokens::secondaryLabel(), this);
        rowLayout->addWidget(name);
        rowLayout->addStretch();
        rowLayout->addWidget(when);
        // The date is copied because the preset list is gone by the time of a click. It therefore
        // counts from the last refresh: "30 分钟后" clicked five minutes later is 25 minutes away.
        connect(row, &QPushButton::clicked, this, [this, date = preset.date] { schedule(date); });
        m_presetBox->addWidget(row);
        m_presetRows.append(row);
    }
    // Only moments from now on can be picked.
    m_picker->setMinimumDateTime(now);
}

void MessageReminderSheet::showEvent(QShowEvent* event)
{
    // Rows built in the constructor may be old by the time the sheet appears, so the relative
    // times are counted again from the moment of showing.
    refreshPresets();
    QDialog::showEvent(event);
}

void MessageReminderSheet::showFailure(const QString& text)
{
    m_failure = text;
    m_failureLabel->setText(text);
    m_failureLabel->show();
}

// Reports an empty date, which tells the caller that nothing was scheduled. Escape and the
// window's close button go through QDialog instead and do not call m_onDone.
void MessageReminderSheet::cancel()
{
    if (m_onDone)
        m_onDone(std::nullopt);
}

// The date is taken by value because the coroutine goes on after its caller has returned, when a
// reference could be dangling.
QCoro::Task<void> MessageReminderSheet::schedule(QDateTime date)
{
    // The user can close the sheet during either wait, and that may delete it. The guard detects
    // this, and the local copy of the center stays usable without touching a member.
    QPointer<MessageReminderSheet> self(this);
    std::shared_ptr<ReminderCenter> center = m_center;
    bool granted = false;
    QCoro::Task<bool> asking = center->requestAuthorization();
    try {
        granted = co_await std::move(asking);
    } catch (...) {
        // An error while asking counts as a refusal, so the user sees the same permission message
        // in both cases.
        granted = false;
    }
    // Nothing of the sheet, not even m_summary, may be read before this check.
    if (!self)
        co_return;
    if (!granted) {
        showFailure(tr("未获得通知权限，请在系统设置中允许 Tessarin 发送通知"));
        co_return;
    }
    ReminderCenter::Request request;
    request.title = tr("消息提醒");
    request.body = m_summary;
    request.conversationID = m_conversationID.hex();
    // Seconds are dropped: 14:05:40 is requested as 14:05:00. The callback at the end still gets
    // the date with its seconds.
    request.minute = QDateTime(date.date(), QTime(date.time().hour(), date.time().minute()));
    // A fresh UUID keeps requests apart even when the same message is scheduled twice for the same
    // minute.
    request.identifier = QStringLiteral("reminder-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The handlers below only store the text. Showing it needs the sheet, so that waits until the
    // second check has passed.
    std::optional<QString> failure;
    QCoro::Task<void> adding = center->add(request);
    try {
        co_await std::move(adding);
    } catch (const ReminderCenter::AddError& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // The sheet stays open after a failed request, so the user can choose again.
    if (failure) {
        showFailure(*failure);
        co_return;
    }
    if (m_onDone)
        m_onDone(date);
}

MessageReminderSheet* MessageReminderSheet::present(QWidget* parent, ConversationID conversationID, QString summary,
                                                    Done onDone, std::shared_ptr<ReminderCenter> center)
{
    // Built with an empty callback, because the real one needs a guard to the sheet, which must
    // exist first.
    auto* sheet = new MessageReminderSheet(conversationID, std::move(summary), {}, std::move(center), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MessageReminderSheet> guard(sheet);
    // Schedule and cancel both end here. The caller's function runs first and might itself destroy
    // the sheet, hence the guard before close().
    sheet->m_onDone = [guard, onDone = std::move(onDone)](std::optional<QDateTime> date) {
        if (onDone)
            onDone(date);
        if (guard)
            guard->close();
    };
    // open() returns at once and the sheet deletes itself when closed, so a caller that keeps the
    // returned pointer should hold it in a QPointer.
    sheet->open();
    return sheet;
}

} // namespace tessarin
