/*
 * Builds the settings page with the version and update row, the server address, and the links for
 * privacy and diagnostics. The server field and the preferences keep each other current: an edit
 * is stored through update(), and valuesChanged brings a stored value back through showValues().
 * The two information sheets exist only while open and are found through guarded pointers. Export
 * results go to the status line at the bottom.
 */
#include "Tessarin/Settings/AboutSettingsView.h"

#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SettingsRow.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "Tessarin/Services/DirectUpdateButton.h"
#include "Tessarin/Settings/DiagnosticsExport.h"
#include "Tessarin/Settings/SettingsInfoSheet.h"
#include "Tessarin/Settings/SettingsSection.h"
#include "TessarinBuildInfo.h"
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

namespace {
QPushButton* linkButton(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFont(Typography::font(Typography::Style::caption));
    // The sheet holds the shade resolved for one appearance: written again after a switch.
    followAppearance(button, button, [button](Appearance appearance) {
        const QString sheet = QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 0; }")
                                  .arg(DesignTokens::linkText().resolve(appearance).name());
        // Setting a style sheet makes Qt style the widget again even when the text is the same, so
        // an equal sheet is skipped.
        if (button->styleSheet() != sheet)
            button->setStyleSheet(sheet);
    });
    return button;
}

QString askSaveLocation(QWidget* parent, const QString& proposedName)
{
    const QString chosen =
        QFileDialog::getSaveFileName(parent, QString(), FileDialogFolder::proposedPath(proposedName));
    // A cancelled dialog returns an empty path, and that is passed on here too.
    FileDialogFolder::remember(chosen);
    return chosen;
}
} // namespace

// An empty saveLocation selects the file dialog; a given function replaces it and must return an
// empty path for a cancel. preferences may be null: the field then starts empty and edits are not
// stored.
AboutSettingsView::AboutSettingsView(AppPreferences* preferences, DirectUpdater* updater, SaveLocation saveLocation,
                                     QWidget* parent)
    : QWidget(parent), m_preferences(preferences),
      m_saveLocation(saveLocation ? std::move(saveLocation) : SaveLocation(askSaveLocation))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(40);
    const ColorToken& secondary = DesignTokens::secondaryLabel();

    auto* version = new SettingsSection(tr("版本信息"));
    m_update = new DirectUpdateButton(tr("检查更新"), updater);
    version->addRow(new SettingsRow(QStringLiteral("Tessarin"), versionText(), m_update));
    m_helpButton = new QPushButton(tr("查看帮助"));
    connect(m_helpButton, &QPushButton::clicked, this, &AboutSettingsView::showHelp);
    version->addRow(new SettingsRow(tr("Tessarin 帮助"), std::nullopt, m_helpButton));
    layout->addWidget(version);

    auto* connection = new SettingsSection(tr("连接"));
    auto* server = new QWidget;
    auto* serverLayout = new QVBoxLayout(server);
    serverLayout->setContentsMargins(0, 18, 0, 18);
    serverLayout->setSpacing(10);
    serverLayout->addWidget(plainLabel(tr("服务器地址"), Typography::systemFont(15), DesignTokens::primaryLabel()));
    m_server = new QLineEdit;
    m_server->setPlaceholderText(tr("使用默认服务器"));
    m_server->setAccessibleName(tr("服务器地址"));
    // Stored exactly as typed; the next launch decides whether it can be used.
    connect(m_server, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes only from the user's edits, not from setText(), so showValues() cannot
        // trigger another store. The inner function refers to text, which is valid only during
        // this handler.
        if (m_preferences)
            m_preferences->update([&text](AppPreferenceValues& v) { v.serverURL = text; });
    });
    serverLayout->addWidget(m_server);
    QLabel* restart = plainLabel(tr("修改后重启应用生效。开发实例指定的服务器地址优先。"), Typography::systemFont(12), secondary);
    restart->setWordWrap(true);
    serverLayout->addWidget(restart);
    connection->addRow(server);
    layout->addWidget(connection);

    QLabel* protection = plainLabel(tr("消息在本机加密后发出，服务端存储和转发密文。"), Typography::systemFont(12), secondary);
    protection->setWordWrap(true);
    layout->addWidget(protection);

    auto* links = new QHBoxLayout;
    links->setSpacing(18);
    m_privacyButton = linkButton(tr("隐私说明"));
    connect(m_privacyButton, &QPushButton::clicked, this, &AboutSettingsView::showPrivacy);
    m_diagnosticsButton = linkButton(tr("导出诊断信息"));
    connect(m_diagnosticsButton, &QPushButton::clicked, this, &AboutSettingsView::exportDiagnostics);
    links->addWidget(m_privacyButton);
    links->addWidget(m_diagnosticsButton);
    links->addStretch(1);
    layout->addLayout(links);

    m_status = plainLabel(QString(), Typography::font(Typography::Style::caption), secondary);
    m_status->setWordWrap(true);
    // A hidden label takes no space in the layout, so the page has no gap here before the first
    // export.
    m_status->hide();
    layout->addWidget(m_status);

    // Needs m_server, so it comes after the field is built. The signal alone would leave the field
    // empty until the first change.
    showValues();
    if (m_preferences)
        connect(m_preferences, &AppPreferences::valuesChanged, this, &AboutSettingsView::showValues);
}

// Null before the first opening and again once the sheet has closed and been deleted.
SettingsInfoSheet* AboutSettingsView::helpSheet() const { return m_help; }

SettingsInfoSheet* AboutSettingsView::privacySheet() const { return m_privacy; }

QString AboutSettingsView::versionText()
{
    return versionText(QStringLiteral(TESSARIN_VERSION_STRING), ClientReleaseIdentity::build());
}

QString AboutSettingsView::versionText(const std::optional<QString>& version, const std::optional<QString>& build)
{
    const QString unknown = QStringLiteral("?");
    // A missing part becomes a question mark: version 1.2 without a build gives "1.2 (?)". Both
    // values go in with one arg() call, so a "%2" inside the first is not taken for a place
    // marker.
    return QStringLiteral("%1 (%2)").arg(version.value_or(unknown), build.value_or(unknown));
}

void AboutSettingsView::showValues()
{
    const QString stored = m_preferences ? m_preferences->values().serverURL : QString();
    // Rewriting the same text would move the cursor while the user types.
    if (m_server->text() != stored)
        m_server->setText(stored);
}

SettingsInfoSheet* AboutSettingsView::openSheet(QPointer<SettingsInfoSheet>& slot, const QString& title,
                                                const QStringList& paragraphs, int spacing, int width)
{
    // slot empties itself when the sheet is deleted, so a closed sheet is built anew. One that
    // still exists is reused, and the title, texts and sizes passed here are then ignored.
    if (!slot) {
        slot = new SettingsInfoSheet(title, paragraphs, spacing, width, this);
        // Deletion on close is what resets slot; without it the old sheet would stay in memory and
        // be opened again.
        slot->setAttribute(Qt::WA_DeleteOnClose);
        slot->setWindowModality(Qt::WindowModal);
    }
    slot->open();
    return slot;
}

void AboutSettingsView::showHelp()
{
    openSheet(m_help, tr("Tessarin 使用帮助"),
              {tr("左侧选择聊天、通讯录、收藏或发现。进入会话后输入文字并发送，也可拖入图片和文件。"),
               tr("输入框左侧的麦克风用于系统听写；发送按钮旁的声波按钮用于语音消息。录音可取消或确认发送。"),
               tr("在联系人资料中核对安全码。添加新设备时，用已登录设备扫码，并核对两端确认码后迁移。"),
               tr("设置保存在这台电脑。服务器附件有保留期限，重要文件应保存在本机。")},
              18, 460);
}

// The last paragraph tells the user what the diagnostics export contains, so it has to change
// together with DiagnosticsExport.
void AboutSettingsView::showPrivacy()
{
    openSheet(m_privacy, tr("隐私说明"),
              {tr("聊天内容在本机加密后发送。服务器转发密文；设备身份、公钥目录、投递和附件保留期限仍由服务端管理。"),
               tr("聊天记录、解密后的附件和个人偏好保存在这台电脑。退出或锁定不等于清除数据；可在账号与存储中管理本机副本。"),
               tr("应用内翻译和语音消息转文字只使用本机能力。键盘上的语音输入由输入法提供，遵循输入法的隐私设置。"),
               tr("诊断导出只包含版本和运行环境，不包含账号密钥、令牌或消息正文。")},
              16, 480);
}

void AboutSettingsView::exportDiagnostics()
{
    const QString path = m_saveLocation(this, DiagnosticsExport::proposedFileName);
    // An empty path means cancelled: nothing is written and an earlier status stays visible.
    if (path.isEmpty())
        return;
    const QString text = DiagnosticsExport::text(DiagnosticsExport::current(versionText()));
    // A value from write() is the error text, so having one means the export failed.
    if (const auto error = DiagnosticsExport::write(path, text))
        setDiagnosticsStatus(tr("导出失败：") + *error);
    else
        setDiagnosticsStatus(tr("诊断信息已导出。"));
}

void AboutSettingsView::setDiagnosticsStatus(const QString& status)
{
    m_diagnosticsStatus = status;
    // The label appears with the first result and stays; a later export replaces its text.
    m_status->setText(status);
    m_status->show();
}

} // namespace tessarin
