/*
 * Builds the storage dialog once in its constructor and afterwards only rewrites, shows, hides or
 * enables parts of it. Nothing here measures or deletes files: a click on the clean-up button asks
 * for confirmation, and agreeing emits cleanupConfirmed for the owner to act on. The owner reports
 * back through setBusy, setCleanupResult and setUsage, which don't depend on one another's order.
 */
#include "Tessarin/Settings/AccountStorageSheet.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/SettingsConfirmation.h"
#include "Tessarin/Design/Typography.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

namespace {
using Typography::Style;

QLabel* caption(const QString& text)
{
    QLabel* label = plainLabel(text, Typography::font(Style::caption), DesignTokens::secondaryLabel());
    label->setWordWrap(true);
    return label;
}
} // namespace

AccountStorageSheet::AccountStorageSheet(QWidget* parent)
    : QDialog(parent), m_figures(new QWidget), m_cleanup(new QPushButton(tr("清理未引用附件"))),
      m_done(new QPushButton(tr("完成")))
{
    setWindowTitle(tr("存储空间"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    column->addWidget(plainLabel(tr("存储空间"), Typography::font(Style::title2), DesignTokens::primaryLabel()));

    auto* grid = new QGridLayout(m_figures);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const QString titles[] = {tr("聊天数据库"), tr("附件文件"), tr("其他账号文件"), tr("合计")};
    // Counts grid rows apart from i, because the separator takes a row of its own: the first three
    // sizes fill rows 0 to 2, the separator row 3 and the total row 4.
    int line = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == 3)
            grid->addWidget(separatorLine(), line++, 0, 1, 2);
        grid->addWidget(plainLabel(titles[i], Typography::font(Style::body), DesignTokens::primaryLabel()), line,
                        0);
        m_values[i] = plainLabel(QString(), Typography::font(Style::body, i == 3 ? QFont::DemiBold : QFont::Normal),
                                 DesignTokens::primaryLabel());
        grid->addWidget(m_values[i], line++, 1, Qt::AlignRight);
    }
    column->addWidget(m_figures);
    column->addWidget(caption(tr("统计文件逻辑大小，包含当前账号的数据库与附件，不包含其他账号、系统缓存或磁盘预留空间。")));
    column->addWidget(separatorLine());
    column->addWidget(plainLabel(tr("未引用的附件"), Typography::font(Style::headline, QFont::DemiBold),
                                 DesignTokens::primaryLabel()));
    column->addWidget(caption(tr("仅清理已不被聊天、收藏或朋友圈引用，且超过一小时未修改的附件。当前媒体、收藏副本和正在处理的文件保留。")));
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter on this one while
    // focused would start the clean-up; now it goes to the default button, m_done.
    m_cleanup->setAutoDefault(false);
    column->addWidget(m_cleanup, 0, Qt::AlignLeft);
    m_result = caption(QString());
    // An explicit hide survives showing the dialog, so the empty label takes no room until a
    // result arrives.
    m_result->hide();
    column->addWidget(m_result);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_done);
    column->addLayout(actions);
    m_done->setDefault(true);

    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cleanup, &QPushButton::clicked, this, [this] {
        m_confirmation = askToConfirm(this, tr("清理未引用的附件？"), tr("这些文件已无聊天、收藏或朋友圈引用，清理后无法撤销。"),
                                      tr("清理"), [this] { emit cleanupConfirmed(); });
    });
    setUsage(std::nullopt, QLocale());
}

QMessageBox* AccountStorageSheet::cleanupConfirmation() const { return m_confirmation; }

QString AccountStorageSheet::byteCountText(qint64 bytes, const QLocale& locale)
{
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Without a measurement the whole grid is hidden and its labels keep their old texts unseen. With
// one, the values must follow the order of the titles in the constructor; the total is summed
// here, so 3, 5 and 2 MB give 10 MB.
void AccountStorageSheet::setUsage(const std::optional<SettingsStorageUsage>& usage, const QLocale& locale)
{
    m_figures->setVisible(usage.has_value());
    if (!usage)
        return;
    const qint64 values[] = {usage->databaseBytes, usage->attachmentBytes, usage->otherBytes,
                             usage->databaseBytes + usage->attachmentBytes + usage->otherBytes};
    for (int i = 0; i < 4; ++i)
        m_values[i]->setText(byteCountText(values[i], locale));
}

// Locks just the clean-up; the sheet can still be closed while work runs.
void AccountStorageSheet::setBusy(bool busy) { m_cleanup->setEnabled(!busy); }

// None hides the label, while a present but empty string would show it blank.
void AccountStorageSheet::setCleanupResult(const std::optional<QString>& result)
{
    m_result->setText(result.value_or(QString()));
    m_result->setVisible(result.has_value());
}

} // namespace tessarin
