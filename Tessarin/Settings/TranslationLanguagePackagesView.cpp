/*
 * Shows a dialog in which a language pair is picked, its pack status read and its packs requested.
 * Each question to the service runs as a coroutine that hands the answer to a callback holding a
 * guarded pointer to the dialog, so an answer arriving after closing is dropped. Picking a
 * language leads through refreshStatus() to a check, the download button through startDownload()
 * to a preparation; both answers end in setStatus() and showState(). The widgets must exist before
 * the first check, because an answer can arrive before the call that asked has returned.
 */
#include "Tessarin/Settings/TranslationLanguagePackagesView.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Settings/LanguagePicker.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

namespace {
using Typography::Style;
using Status = TranslationLanguagePacks::Status;

QHBoxLayout* labelled(const QString& title, QWidget* control)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(plainLabel(title, Typography::font(Style::body), DesignTokens::primaryLabel()));
    line->addWidget(control);
    line->addStretch(1);
    return line;
}

// This and the two coroutines below take their arguments by value, since they can outlive the
// call: the copied pointer keeps the packs object alive through the wait even if the dialog is
// gone. The caller may drop the returned task; the coroutine still runs to its end.
QCoro::Task<void> loadInto(std::shared_ptr<TranslationLanguagePacks> packs,
                           std::function<void(QStringList)> deliver)
{
    const QStringList languages = co_await packs->supportedLanguages();
    deliver(languages);
}

QCoro::Task<void> checkPair(std::shared_ptr<TranslationLanguagePacks> packs, QString source, QString target,
                            std::function<void(Status)> deliver)
{
    const Status status = co_await packs->status(source, target);
    deliver(status);
}

// Prepares the pair, then asks again whether it is installed; `failure` is empty on success.
QCoro::Task<void> preparePair(std::shared_ptr<TranslationLanguagePacks> packs, QString source, QString target,
                              std::function<void(std::optional<QString> failure, bool installed)> deliver)
{
    // No value means success, while an empty string is still a failure, one without a text. The
    // result is delivered after the try block, so an exception from the callback is not mistaken
    // for a failed preparation.
    std::optional<QString> failure;
    try {
        co_await packs->prepare(source, target);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QString();
    }
    // A prepare() that returns normally is not taken as proof: installed becomes true only when
    // the status asked afterwards says so.
    bool installed = false;
    if (!failure) {
        const Status status = co_await packs->status(source, target);
        installed = status == Status::installed;
    }
    deliver(failure, installed);
}
} // namespace

TranslationLanguagePackagesView::TranslationLanguagePackagesView(std::shared_ptr<TranslationLanguagePacks> packs,
                                                                 const QLocale& locale, QWidget* parent)
    : QDialog(parent), m_packs(packs ? std::move(packs) : TranslationLanguagePacks::system()), m_locale(locale),
      m_sourcePicker(new LanguagePicker(tr("原文语言"), 200)), m_targetPicker(new LanguagePicker(tr("目标语言"), 200)),
      m_progress(new Spinner(14)), m_download(new QPushButton), m_done(new QPushButton(tr("完成")))
{
    setWindowTitle(tr("系统翻译语言包"));
    setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog while a check or a preparation may still be waiting, which is why
    // the callbacks below hold a QPointer instead of a bare this.
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(locale);
    setFixedWidth(430);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);
    column->addWidget(plainLabel(tr("系统翻译语言包"), Typography::font(Style::title2), DesignTokens::primaryLabel()));
    QLabel* note = plainLabel(tr("语言包下载后可在本机翻译，无需上传聊天内容。"), Typography::font(Style::callout),
                              DesignTokens::secondaryLabel());
    note->setWordWrap(true);
    column->addWidget(note);
    column->addLayout(labelled(tr("原文语言"), m_sourcePicker));
    column->addLayout(labelled(tr("目标语言"), m_targetPicker));
    m_status = plainLabel(tr("正在检查…"), Typography::font(Style::callout), DesignTokens::secondaryLabel());
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progress);
    buttons->addWidget(m_download);
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    m_download->setAutoDefault(false);
    m_done->setAutoDefault(false);

    m_sourcePicker->setLanguages(m_languages, m_locale, m_source);
    m_targetPicker->setLanguages(m_languages, m_locale, m_target);
    connect(m_sourcePicker, &LanguagePicker::languageChosen, this, [this](const QString& identifier) {
        if (identifier == m_source)
            return;
        m_source = identifier;
        refreshStatus();
    });
    connect(m_targetPicker, &LanguagePicker::languageChosen, this, [this](const QString& identifier) {
        if (identifier == m_target)
            return;
        m_target = identifier;
        refreshStatus();
    });
    connect(m_download, &QPushButton::clicked, this, &TranslationLanguagePackagesView::startDownload);
    // Escape rejects the dialog as well: both close it and drop what it was doing.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    showState();
    loadLanguages();
    refreshStatus();
}

TranslationLanguagePackagesView::~TranslationLanguagePackagesView() = default;

void TranslationLanguagePackagesView::loadLanguages()
{
    loadInto(m_packs, [page = QPointer<TranslationLanguagePackagesView>(this)](QStringList supported) {
        if (!page)
            return;
        // The pair is read when the answer arrives, not when the question was asked, so a choice
        // made meanwhile is kept and merged into the list even if the service does not name it.
        page->m_languages = TranslationLanguagePacks::languageList(supported, {page->m_source, page->m_target});
        page->m_sourcePicker->setLanguages(page->m_languages, page->m_locale, page->m_source);
        page->m_targetPicker->setLanguages(page->m_languages, page->m_locale, page->m_target);
    });
}

void TranslationLanguagePackagesView::refreshStatus()
{
    // An earlier answer may be about another pair, so it is withdrawn at once and the button stops
    // saying that the pack is ready while the new check runs.
    m_installed = false;
    showState();
    // Checks may finish out of order, and the number tells them apart. The constructor's check is
    // 1; two quick choices make 2 and 3, so a late answer to 2 no longer matches m_checkGeneration
    // and is ignored.
    const quint64 generation = ++m_checkGeneration;
    checkPair(m_packs, m_source, m_target,
              [page = QPointer<TranslationLanguagePackagesView>(this), generation](Status status) {
                  if (!page || generation != page->m_checkGeneration)
                      return;
                  page->m_installed = status == Status::installed;
                  page->m_supported = status == Status::installed || status == Status::supported;
                  // The order of the tests picks the message: a missing service is reported before
                  // two equal languages, and equal languages before support.
                  if (page->m_installed)
                      page->setStatus(tr("语言包已安装，可在本机使用。"));
                  else if (status == Status::unavailable)
                      page->setStatus(tr("本机没有可用的翻译服务，语言包无法下载。"));
                  else if (page->m_source == page->m_target)
                      page->setStatus(tr("请选择不同的两种语言。"));
                  else if (page->m_supported)
                      page->setStatus(tr("这组语言尚需下载系统语言包。"));
                  else
                      page->setStatus(tr("当前系统不支持这组语言。"));
              });
}

void TranslationLanguagePackagesView::startDownload()
{
    if (m_working || m_installed || !m_supported || m_source == m_target)
        return;
    m_working = true;
    setStatus(tr("等待系统准备语言包…"));
    // A check still under way would describe the pair from before the preparation.
    ++m_checkGeneration;
    // No generation is compared in this answer: both pickers are disabled while m_working is set,
    // so the user cannot change the pair before it arrives.
    preparePair(m_packs, m_source, m_target,
                [page = QPointer<TranslationLanguagePackagesView>(this)](std::optional<QString> failure, bool installed) {
                    if (!page)
                        return;
                    page->m_working = false;
                    if (failure) {
                        page->setStatus(tr("准备未完成：%1").arg(*failure));
                        return;
                    }
                    page->m_installed = installed;
                    page->setStatus(installed ? tr("语言包已安装，可在本机使用。") : tr("准备未完成，请重试。"));
                });
}

void TranslationLanguagePackagesView::setStatus(const QString& status)
{
    m_status->setText(status);
    showState();
}

// Derives what can be used from the flags alone, so it has to run after they change; setStatus()
// does that for callers that also change the text.
void TranslationLanguagePackagesView::showState()
{
    m_progress->setVisible(m_working);
    m_sourcePicker->setEnabled(!m_working);
    m_targetPicker->setEnabled(!m_working);
    m_download->setText(m_installed ? tr("语言包已就绪") : tr("下载语言包"));
    m_download->setEnabled(!m_working && !m_installed && m_supported && m_source != m_target);
}

} // namespace tessarin
