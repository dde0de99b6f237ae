/*
 * Shows the signed-in account and its storage use, edits the related preferences, and runs logout,
 * history clearing and attachment cleanup. Controls write to the preferences object, and its
 * change signal brings the stored values back to the controls; the account header follows the
 * model's signals in the same way. Long operations are coroutines that hold guarded pointers to
 * page and model and hand their result to a callback if the page still exists. The logout, clear
 * and cleanup operations share one busy flag, so only one runs at a time, and starting one
 * disables the page's controls until its callback ends. A refused logout opens a further question,
 * whose answer starts the logout again with the matching confirmation set.
 */
#include "Tessarin/Settings/AccountSettingsView.h"

#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/SettingsConfirmation.h"
#include "Tessarin/Design/SettingsRow.h"
#include "Tessarin/Design/SettingsToggle.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/LockArming.h"
#include "Tessarin/Model/SessionServiceErrors.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Settings/AccountDeregisterDialog.h"
#include "Tessarin/Settings/AccountStorageSheet.h"
#include "Tessarin/Settings/SettingsSection.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {
// Limits for the stepper and for normaliseSize(); typing in the field passes numbers on without
// applying them.
constexpr int minimumLimitMB = 1;
constexpr int maximumLimitMB = 1024;

// Rethrows the stored exception to reach its text, read as UTF-8; anything not derived from
// std::exception gets the general retry message. The pointer must not be null, so callers test the
// failure first.
QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return AccountSettingsView::tr("操作未完成，请重试。");
}

// Picks out the refusals that lead to another question. Any other exception gives nullopt, which
// startLogout() treats as an ordinary error. Like describe(), it needs a non-null pointer.
std::optional<LogoutError::Kind> logoutRefusal(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const LogoutError& error) {
        return error.kind();
    } catch (...) {
    }
    return std::nullopt;
}

QPushButton* borderedButton(const QString& title)
{
    // Inside a dialog a push button is auto-default unless told otherwise, and Return in the size
    // field could then press it.
    auto* button = new QPushButton(title);
    button->setAutoDefault(false);
    return button;
}
} // namespace

AccountSettingsView::AccountSettingsView(AppPreferences* preferences, AppModel* model, ProfileAvatarStore* avatarStore,
                                         QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_model(model), m_avatarStore(avatarStore), m_column(new QWidget)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Both sections sit in this one child, so setBusy() can disable them with a single call.
    outer->addWidget(m_column);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(44);
    column->addWidget(makeAccountSection());
    column->addWidget(makeStorageSection());

    // The sections must be built before these calls, because each writes to widgets that the
    // section builders create.
    showValues();
    showAccount();
    showUsage();
    if (m_preferences) {
        connect(m_preferences, &AppPreferences::valuesChanged, this, [this](const AppPreferenceValues& previous) {
            showValues();
            // The usage text is formatted for the interface language, so it has to be written
            // again when that changes. Other preference changes leave it alone.
            if (previous.interfaceLanguage != m_preferences->values().interfaceLanguage)
                showUsage();
        });
    }
    if (m_model) {
        connect(m_model, &AppModel::phaseChanged, this, &AccountSettingsView::showAccount);
        connect(m_model, &AppModel::identityChanged, this, &AccountSettingsView::showAccount);
    }
}

// Asks an unlock prompt still in progress to stop. Its coroutine can outlive the page, but finds
// its page pointer cleared and then skips the callback.
AccountSettingsView::~AccountSettingsView() { m_unlockPrompt.request_stop(); }

QMessageBox* AccountSettingsView::logoutConfirmation() const { return m_logoutConfirmation; }
AccountDeregisterDialog* AccountSettingsView::deregisterAlert() const { return m_deregister; }
QMessageBox* AccountSettingsView::goneDeviceConfirmation() const { return m_goneDeviceConfirmation; }
QMessageBox* AccountSettingsView::clearConfirmation() const { return m_clearConfirmation; }
QMessageBox* AccountSettingsView::errorAlert() const { return m_errorAlert; }
AccountStorageSheet* AccountSettingsView::storageSheet() const { return m_sheet; }

// Creates the name, ID and avatar empty; showAccount() fills them and decides whether the logout
// button shows.
QWidget* AccountSettingsView::makeAccountSection()
{
    auto* section = new SettingsSection(tr("账号"));
    auto* header = new QWidget;
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 18, 0, 18);
    line->setSpacing(12);
    m_avatar = new Avatar(m_avatarStore, QString(), 42);
    line->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_name = plainLabel(QString(), Typography::systemFont(16, QFont::Medium), DesignTokens::primaryLabel());
    m_id = plainLabel(QString(), Typography::systemFont(12), DesignTokens::secondaryLabel());
    m_id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(m_name);
    names->addWidget(m_id);
    line->addLayout(names, 1);
    m_logout = borderedButton(tr("退出登录"));
    connect(m_logout, &QPushButton::clicked, this, &AccountSettingsView::confirmLogout);
    line->addWidget(m_logout, 0, Qt::AlignVCenter);
    section->addRow(header);
    section->addRow(separatorLine());

    // Shared by both toggles, which keep their own copies. Without a preferences object a change
    // is dropped.
    const auto write = [this](auto change) {
        if (m_preferences)
            m_preferences->update(change);
    };
    // Turning this on goes through confirmLocalAuthentication() while m_lockArming reports the
    // unlock as unproven. With no m_lockArming, or once it is proven, the value is written at
    // once. Turning it off needs no confirmation.
    m_localAuthentication = new SettingsToggle(tr("登录时验证本机身份"), tr("使用系统登录密码解锁聊天记录。"),
                                               [this, write](bool on) {
                                                   if (on && m_lockArming && !m_lockArming->unlockProven())
                                                       confirmLocalAuthentication();
                                                   else
                                                       write([on](AppPreferenceValues& v) { v.requireLocalAuthentication = on; });
                                               });
    section->addRow(m_localAuthentication);
    m_preserveHistory = new SettingsToggle(
        tr("退出时保留聊天记录"), tr("关闭后，退出登录会清空本机聊天记录，收藏和朋友圈保留。"),
        [write](bool on) { write([on](AppPreferenceValues& v) { v.preserveHistoryOnLogout = on; }); });
    section->addRow(m_preserveHistory);
    return section;
}

QWidget* AccountSettingsView::makeStorageSection()
{
    const auto write = [this](auto change) {
        if (m_preferences)
            m_preferences->update(change);
    };
    auto* wrapper = new QWidget;
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* section = new SettingsSection(tr("存储"));
    m_manage = borderedButton(tr("管理"));
    connect(m_manage, &QPushButton::clicked, this, &AccountSettingsView::openStorage);
    auto* storageRow = new SettingsRow(tr("存储空间"), tr("正在统计…"), m_manage);
    // The label belongs to the row; keeping a pointer to it lets showUsage() replace the counting
    // text with the total.
    m_summary = storageRow->detailLabel();
    section->addRow(storageRow);
    m_automaticDownloads = new SettingsToggle(
        tr("自动下载文件"),
        tr("语音自动保存；图片先收一张小图，点开时再取完整原图。未下载的内容仍受服务器 60 天保留期限制。"),
        [write](bool on) { write([on](AppPreferenceValues& v) { v.automaticFileDownloads = on; }); });
    section->addRow(m_automaticDownloads);
    section->addRow(new SettingsRow(tr("自动下载小于此大小的文件"), std::nullopt, makeSizeControl()));
    m_viewedElsewhere = new SettingsToggle(
        tr("自动下载在其他设备查看过的内容"), tr("包括聊天中的图片、语音和文件。开启后会补齐其他本人设备已查看的附件。"),
        [write](bool on) { write([on](AppPreferenceValues& v) { v.downloadViewedElsewhere = on; }); });
    section->addRow(m_viewedElsewhere);
    m_originalImages = new SettingsToggle(
        tr("发送原图"),
        tr("关闭时图片按最长边 1920 压缩后再发，体积通常小一个数量级，对方收图快得多。开启后一个字节都不改，画质无损但很占带宽。"),
        [write](bool on) { write([on](AppPreferenceValues& v) { v.sendOriginalImages = on; }); });
    section->addRow(m_originalImages);
    layout->addWidget(section);
    layout->addSpacing(22);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_clear = borderedButton(tr("清空全部聊天记录"));
    connect(m_clear, &QPushButton::clicked, this, &AccountSettingsView::confirmClear);
    actions->addWidget(m_clear);
    layout->addLayout(actions);
    return wrapper;
}

// Pairs a text field with a narrow spin box over the same stored limit. Each writes to the
// preferences, and showValues() then brings both in line with the stored number.
QWidget* AccountSettingsView::makeSizeControl()
{
    m_sizeControl = new QWidget;
    auto* line = new QHBoxLayout(m_sizeControl);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_sizeField = new QLineEdit;
    m_sizeField->setAccessibleName(tr("大小"));
    m_sizeField->setFixedWidth(60);
    // textEdited reports only the user's edits, so the setText() calls in showValues() and
    // normaliseSize() don't come back as writes.
    connect(m_sizeField, &QLineEdit::textEdited, this, &AccountSettingsView::writeSizeField);
    connect(m_sizeField, &QLineEdit::returnPressed, this, &AccountSettingsView::normaliseSize);
    line->addWidget(m_sizeField);
    line->addWidget(plainLabel(QStringLiteral("MB"), Typography::systemFont(13), DesignTokens::secondaryLabel()));
    // Only the arrows show: the field beside it holds the number.
    m_sizeStepper = new QSpinBox;
    m_sizeStepper->setAccessibleName(tr("文件大小上限"));
    m_sizeStepper->setRange(minimumLimitMB, maximumLimitMB);
    m_sizeStepper->setSingleStep(1);
    m_sizeStepper->setFixedWidth(20);
    m_sizeStepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_sizeStepper->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; selection-color: transparent; "
                                                "selection-background-color: transparent; }"));
    // Connected after setRange() on purpose: raising the minimum to 1 moves a new spin box off its
    // initial 0, and that change would otherwise be written as the user's limit. valueChanged also
    // fires for setValue(), which is why showValues() blocks signals.
    connect(m_sizeStepper, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_preferences)
            m_preferences->update([value](AppPreferenceValues& v) { v.downloadLimitMB = value; });
    });
    line->addWidget(m_sizeStepper);
    return m_sizeControl;
}

// Copies the stored values into the controls, or the defaults when there is no preferences object.
// It runs at construction and after every valuesChanged, including those caused by this page's own
// controls.
void AccountSettingsView::showValues()
{
    const AppPreferenceValues values = m_preferences ? m_preferences->values() : AppPreferenceValues();
    m_localAuthentication->setOn(values.requireLocalAuthentication);
    m_preserveHistory->setOn(values.preserveHistoryOnLogout);
    m_automaticDownloads->setOn(values.automaticFileDownloads);
    m_viewedElsewhere->setOn(values.downloadViewedElsewhere);
    m_originalImages->setOn(values.sendOriginalImages);
    // The size limit can be edited only while automatic downloads are on.
    m_sizeControl->setEnabled(values.automaticFileDownloads);
    // A number being typed stays as typed while it is the stored one.
    bool typedOK = false;
    // The comparison is between numbers, not text. Where the locale groups digits with commas,
    // "1,024" parses to 1024 and is left alone when 1024 is stored; rewriting it would disturb the
    // cursor. Empty or unreadable text is replaced by the stored number.
    const int typed = QLocale().toInt(m_sizeField->text(), &typedOK);
    if (!typedOK || typed != values.downloadLimitMB)
        m_sizeField->setText(QString::number(values.downloadLimitMB));
    // The stepper can't show a stored value outside its range. With 5000 stored it shows 1024, and
    // without the blocker that clamped number would be written over the 5000.
    const QSignalBlocker blocker(m_sizeStepper);
    m_sizeStepper->setValue(std::clamp(values.downloadLimitMB, minimumLimitMB, maximumLimitMB));
}

// Passes on each readable number as it is typed, without clamping, so a number that is out of
// range halfway through isn't changed under the cursor. Empty or unreadable text writes nothing
// and the earlier limit stays.
void AccountSettingsView::writeSizeField(const QString& text)
{
    bool ok = false;
    const int value = QLocale().toInt(text.trimmed(), &ok);
    if (ok && m_preferences)
        m_preferences->update([value](AppPreferenceValues& v) { v.downloadLimitMB = value; });
}

// Runs on Return and settles what typing left open: 0 becomes 1, 5000 becomes 1024, and an emptied
// field gets the stored number back.
void AccountSettingsView::normaliseSize()
{
    if (m_preferences) {
        m_preferences->update([](AppPreferenceValues& v) {
            // The same update also brings the font step into 0 to 7, so Return in the size field
            // can change a value that this page doesn't show.
            v.fontStep = std::clamp(v.fontStep, 0, 7);
            v.downloadLimitMB = std::clamp(v.downloadLimitMB, minimumLimitMB, maximumLimitMB);
        });
    }
    // Read again after the update, so the field shows what was stored and not what was typed.
    const int stored = m_preferences ? m_preferences->values().downloadLimitMB : 1;
    m_sizeField->setText(QString::number(stored));
}

// Logout and clearing need an identity and a phase that is neither loading nor locked.
// showAccount() uses this to set up the buttons, and the confirm methods ask again at the click.
bool AccountSettingsView::accountActionsAvailable() const
{
    if (!m_model || !m_model->identity())
        return false;
    const AppPhase& phase = m_model->phase();
    return !phase.is(AppPhase::Kind::loading) && !phase.is(AppPhase::Kind::locked);
}

void AccountSettingsView::showAccount()
{
    // Without a model or an identity the header shows the signed-out text, an empty ID and an
    // avatar with no user.
    const std::optional<LocalIdentity> identity = m_model ? m_model->identity() : std::nullopt;
    const QString name = identity ? visibleName(identity->username) : tr("未登录");
    m_name->setText(name);
    m_id->setText(identity ? identity->userID.shortHex() : QString());
    m_avatar->setName(name);
    m_avatar->setUser(identity ? std::optional<UserID>(identity->userID) : std::nullopt);
    const bool available = accountActionsAvailable();
    m_logout->setVisible(available);
    m_clear->setEnabled(available);
}

QLocale AccountSettingsView::interfaceLocale() const
{
    return InterfaceLanguage::locale(m_preferences ? m_preferences->values().interfaceLanguage
                                                   : AppInterfaceLanguage::system);
}

// Gives nullopt until a cleanup has succeeded. A cleanup that removed 0 bytes still counts as a
// result, because the test is on the optional and not on the number.
std::optional<QString> AccountSettingsView::cleanupResultText() const
{
    if (!m_cleanupRemovedBytes)
        return std::nullopt;
    return tr("已释放 %1").arg(AccountStorageSheet::byteCountText(*m_cleanupRemovedBytes, interfaceLocale()));
}

// Refreshes the summary row and, when it is open, the storage sheet. It must run after every
// change to m_usage and after a language change.
void AccountSettingsView::showUsage()
{
    const QLocale locale = interfaceLocale();
    if (!m_usage) {
        m_summary->setText(tr("正在统计…"));
    } else {
        // For example, 3000000 bytes of database, 1500000 of attachments and 500000 of other data
        // are shown as one total of 5000000 bytes, formatted by byteCountText().
        const qint64 total = m_usage->databaseBytes + m_usage->attachmentBytes + m_usage->otherBytes;
        m_summary->setText(tr("当前账号聊天数据与附件：%1").arg(AccountStorageSheet::byteCountText(total, locale)));
    }
    if (m_sheet) {
        m_sheet->setUsage(m_usage, locale);
        m_sheet->setCleanupResult(cleanupResultText());
    }
}

// The flag is what the start and confirm methods test; disabling the column only shows it. An open
// sheet is a separate window and has to be told as well.
void AccountSettingsView::setBusy(bool busy)
{
    m_busy = busy;
    m_column->setEnabled(!busy);
    if (m_sheet)
        m_sheet->setBusy(busy);
}

void AccountSettingsView::showError(const QString& text)
{
    // Closes the earlier notice first, so repeated failures don't pile up alerts.
    if (m_errorAlert)
        m_errorAlert->close();
    m_errorAlert = showSettingsNotice(this, tr("操作未完成"), text);
}

void AccountSettingsView::showEvent(QShowEvent* event)
{
    // Measuring on each show picks up storage changes made while the page was hidden.
    QWidget::showEvent(event);
    measure();
}

void AccountSettingsView::hideEvent(QHideEvent* event)
{
    // The measurement belongs to the page on show; a late answer is dropped.
    ++m_measureGeneration;
    QWidget::hideEvent(event);
}

namespace {
// The callbacks are created inside AccountSettingsView, so they may use its private members, which
// this free function can't. All parameters are taken by value because the coroutine outlives the
// call that starts it.
QCoro::Task<void> measureInto(QPointer<AccountSettingsView> page, QPointer<AppModel> model,
                              std::function<bool(const AccountSettingsView&)> current,
                              std::function<void(AccountSettingsView&, SettingsStorageUsage)> store)
{
    if (!model)
        co_return;
    const SettingsStorageUsage usage = co_await model->storageUsage();
    // The page may have been destroyed, hidden or measured again during the wait, so both its
    // existence and its generation are tested before storing.
    if (page && current(*page))
        store(*page, usage);
}
} // namespace

void AccountSettingsView::measure()
{
    if (!m_model)
        return;
    // Each measurement remembers its own number. If this one is 5 and the page is then hidden, the
    // counter moves to 6 and the answer for 5 no longer matches. A newer measurement replaces an
    // older one in the same way.
    const quint64 generation = ++m_measureGeneration;
    measureInto(
        this, m_model,
        [generation](const AccountSettingsView& page) { return page.m_measureGeneration == generation; },
        [](AccountSettingsView& page, SettingsStorageUsage usage) {
            page.m_usage = usage;
            page.showUsage();
        });
}

QString AccountSettingsView::logoutMessage() const
{
    // Read when the question opens, so the text matches the history toggle at that moment. Without
    // preferences it describes keeping the history.
    const bool preserve = m_preferences ? m_preferences->values().preserveHistoryOnLogout : true;
    return tr("退出后本机将从账号中移除，重新使用需用已登录的设备扫码") + tr("。")
           + (preserve ? tr("保留本机账号与聊天记录，下次需点击登录。")
                       : tr("将清空本机聊天记录和草稿。收藏、朋友圈与对方的聊天记录保留。"));
}

void AccountSettingsView::confirmLogout()
{
    if (m_busy || !accountActionsAvailable())
        return;
    // The question stays open while other things can happen, so startLogout() tests the model and
    // the busy flag again when the answer arrives.
    m_logoutConfirmation = askToConfirm(this, tr("退出 Tessarin？"), logoutMessage(), tr("退出登录"),
                                        [this] { startLogout(false); });
}

void AccountSettingsView::confirmClear()
{
    if (m_busy || !accountActionsAvailable())
        return;
    m_clearConfirmation = askToConfirm(
        this, tr("清空全部聊天记录？"),
        tr("清空当前账号在本机的消息、草稿和待发送消息。联系人、收藏和朋友圈保留。附件文件会保留，避免损坏收藏。此操作无法撤销。"),
        tr("清空聊天记录"), [this] { startClearHistory(); });
}

void AccountSettingsView::openStorage()
{
    // At most one sheet is open; a second request brings the existing one to the front.
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    m_sheet = new AccountStorageSheet(this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // A new sheet gets the current state at once, since later updates reach it only when something
    // changes. The last cleanup result is kept by the page, so it reappears in a reopened sheet.
    m_sheet->setUsage(m_usage, interfaceLocale());
    m_sheet->setBusy(m_busy);
    m_sheet->setCleanupResult(cleanupResultText());
    connect(m_sheet, &AccountStorageSheet::cleanupConfirmed, this, &AccountSettingsView::startAttachmentCleanup);
    m_sheet->open();
}

namespace {
// The outcome of one account operation, handed back to the page if it is still there.
struct Outcome {
    // Null when the operation succeeded.
    std::exception_ptr failure;
    // Set only by runDataOperation() after a success; logout leaves it empty.
    std::optional<SettingsStorageUsage> usage;
    // Set by attachment cleanup alone, so clearing the history doesn't replace the earlier cleanup
    // result.
    std::optional<qint64> removed;
};

QCoro::Task<void> runLogout(QPointer<AccountSettingsView> page, QPointer<AppModel> model,
                            AppModel::LogoutOptions options, std::function<void(AccountSettingsView&, Outcome)> finish)
{
    if (!model)
        co_return;
    Outcome outcome;
    try {
        co_await model->performLogout(options);
    } catch (...) {
        // Keeping the exception as a pointer preserves its type, which logoutRefusal() needs to
        // tell a refusal from other failures.
        outcome.failure = std::current_exception();
    }
    if (page)
        finish(*page, std::move(outcome));
}

// The shared pointer keeps the arming object alive for the whole wait, even if the page goes away.
// An empty answer means the unlock was accepted; otherwise it holds the text to show.
QCoro::Task<void> confirmUnlock(QPointer<AccountSettingsView> page, std::shared_ptr<LockArming> arming, std::stop_token stop,
                                std::function<void(AccountSettingsView&, std::optional<QString>)> finish)
{
    QCoro::Task<std::optional<QString>> asking = arming->confirmUnlockPossible(stop);
    const std::optional<QString> refusal = co_await std::move(asking);
    if (page)
        finish(*page, refusal);
}

// Clearing or cleaning, then measuring again on success.
QCoro::Task<void> runDataOperation(QPointer<AccountSettingsView> page, QPointer<AppModel> model, bool cleanup,
                                   std::function<void(AccountSettingsView&, Outcome)> finish)
{
    if (!model)
        co_return;
    Outcome outcome;
    try {
        if (cleanup) {
            const qint64 removed = co_await model->cleanUnreferencedAttachments();
            outcome.removed = removed;
        } else {
            co_await model->clearAllHistory();
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    // The model is tested again because it may have been destroyed while the operation was
    // awaited. In that case the usage stays empty and the page keeps its old figures.
    if (!outcome.failure && model) {
        const SettingsStorageUsage usage = co_await model->storageUsage();
        outcome.usage = usage;
    }
    if (page)
        finish(*page, std::move(outcome));
}
} // namespace

void AccountSettingsView::confirmLocalAuthentication()
{
    // On only once the password that will unlock at the next start was accepted.
    m_localAuthentication->setOn(false);
    // A second click while the prompt is open only puts the toggle back to off. The callback
    // clears the flag for both outcomes, so the user can try again after a refusal.
    if (m_confirmingUnlock)
        return;
    m_confirmingUnlock = true;
    confirmUnlock(this, m_lockArming, m_unlockPrompt.get_token(),
                  [](AccountSettingsView& page, std::optional<QString> refusal) {
                      page.m_confirmingUnlock = false;
                      if (refusal)
                          page.showError(*refusal);
                      else if (page.m_preferences)
                          page.m_preferences->update([](AppPreferenceValues& v) { v.requireLocalAuthentication = true; });
                  });
}

// Starts with no deregistration confirmed, and each refusal the user accepts adds one
// confirmation. A last device that is also reported gone can pass through (false, false), (true,
// false) and (true, true), so flags already granted must be carried into the next attempt.
void AccountSettingsView::startLogout(bool confirmDeregister, bool confirmGoneDevice)
{
    if (!m_model || m_busy)
        return;
    // Set before the coroutine starts, because it runs inside the call until its first suspension
    // and could finish, clearing the flag, before runLogout() returns.
    setBusy(true);
    AppModel::LogoutOptions options;
    options.confirmDeregister = confirmDeregister;
    options.confirmGoneDevice = confirmGoneDevice;
    runLogout(this, m_model, options, [options](AccountSettingsView& page, Outcome outcome) {
        const std::optional<LogoutError::Kind> refusal = outcome.failure ? logoutRefusal(outcome.failure) : std::nullopt;
        if (refusal == LogoutError::Kind::lastDevice) {
            // If the identity has vanished the name is empty, and the dialog then never enables
            // its deregister button.
            const QString username = page.m_model && page.m_model->identity() ? page.m_model->identity()->username
                                                                                : QString();
            page.m_deregister = new AccountDeregisterDialog(username, &page);
            connect(page.m_deregister, &AccountDeregisterDialog::deregisterConfirmed, &page,
                    [p = &page, options] { p->startLogout(true, options.confirmGoneDevice); });
            // open() returns at once, so the busy flag is cleared below before the user can
            // confirm. A blocking call here would leave it set, and the repeated startLogout()
            // would return without doing anything.
            page.m_deregister->open();
        } else if (refusal == LogoutError::Kind::goneUnconfirmed) {
            page.askToEraseGoneDevice(options.confirmDeregister);
        } else if (outcome.failure) {
            // The model's wording is preferred; describe() serves when the model is gone.
            page.showError(page.m_model ? page.m_model->userMessage(outcome.failure) : describe(outcome.failure));
        }
        page.setBusy(false);
    });
}

// Asks before a logout that erases this device's keys. The deregister flag is passed through so
// that an earlier confirmation isn't lost.
void AccountSettingsView::askToEraseGoneDevice(bool confirmDeregister)
{
    if (!m_model)
        return;
    m_goneDeviceConfirmation = askToConfirm(this, tr("删除本机的账号密钥？"),
                                            m_model->userMessage(LogoutError::goneUnconfirmed()),
                                            tr("删除密钥并退出"), [this, confirmDeregister] {
                                                startLogout(confirmDeregister, true);
                                            });
}

// Clears the history through the model. The page gets new figures only on success; after a failure
// the old total stays and an alert explains why.
void AccountSettingsView::startClearHistory()
{
    if (!m_model || m_busy)
        return;
    setBusy(true);
    runDataOperation(this, m_model, false, [](AccountSettingsView& page, Outcome outcome) {
        if (outcome.failure)
            page.showError(describe(outcome.failure));
        if (outcome.usage) {
            page.m_usage = outcome.usage;
            page.showUsage();
        }
        page.setBusy(false);
    });
}

// Runs when the storage sheet reports a confirmed cleanup, and shares the busy flag with logout
// and history clearing.
void AccountSettingsView::startAttachmentCleanup()
{
    if (!m_model || m_busy)
        return;
    setBusy(true);
    runDataOperation(this, m_model, true, [](AccountSettingsView& page, Outcome outcome) {
        if (outcome.failure)
            page.showError(describe(outcome.failure));
        if (outcome.removed) {
            // Stored on the page first, because the sheet may have been closed meanwhile; the next
            // one opened reads it from here.
            page.m_cleanupRemovedBytes = outcome.removed;
            if (page.m_sheet)
                page.m_sheet->setCleanupResult(page.cleanupResultText());
        }
        if (outcome.usage) {
            page.m_usage = outcome.usage;
            page.showUsage();
        }
        // Reached after success and failure alike; without it the controls would stay disabled.
        page.setBusy(false);
    });
}

} // namespace tessarin
