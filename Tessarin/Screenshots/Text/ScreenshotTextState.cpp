/*
 * Runs recognition and translation as coroutines on one set of fields and announces each real
 * change with changed(). Recognition fills the source text and may go on to startTranslation(),
 * which checks the language pair and stores a configuration; storing it starts translate(). Each
 * coroutine remembers a token before it suspends and compares it on resuming, so stop() or a newer
 * job only has to replace the token to make the older one end without touching the fields.
 */
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"

#include "Tessarin/Platform/TextRecognition/TextRecognizer.h"
#include "Tessarin/Platform/Translation/TranslationService.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <exception>

namespace tessarin {

ScreenshotTextState::ScreenshotTextState(QImage image, bool initiallyTranslate,
                                         std::shared_ptr<TextRecognizer> recognizer,
                                         std::shared_ptr<TranslationService> translation, QObject* parent)
    : QObject(parent), m_image(std::move(image)), m_initiallyTranslate(initiallyTranslate),
      m_recognizer(std::move(recognizer)), m_translation(std::move(translation))
{
}

// Suspended coroutines outlive this object; they find out through their QPointer, so only the
// engine's work needs cancelling here.
ScreenshotTextState::~ScreenshotTextState()
{
    m_recognition.cancel();
}

// Stores first and signals second, so slots read the new value. An equal value is silent, which
// ends the loop when a view writes back what it was just told.
template <typename T> void ScreenshotTextState::assign(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    emit changed();
}

void ScreenshotTextState::setSourceText(const QString& text)
{
    assign(m_sourceText, text);
}

void ScreenshotTextState::setTranslatedText(const QString& text)
{
    assign(m_translatedText, text);
}

void ScreenshotTextState::setSourceLanguage(ScreenshotTextLanguage language)
{
    assign(m_sourceLanguage, language);
}

void ScreenshotTextState::setTargetLanguage(ScreenshotTextLanguage language)
{
    assign(m_targetLanguage, language);
}

// Each flag signals separately, so a slot can run between the two and see one still set.
void ScreenshotTextState::setFlags(bool recognizing, bool translating)
{
    assign(m_recognizing, recognizing);
    assign(m_translating, translating);
}

void ScreenshotTextState::setStatus(const QString& status)
{
    assign(m_status, status);
}

void ScreenshotTextState::setErrorMessage(std::optional<QString> message)
{
    assign(m_errorMessage, std::move(message));
}

QCoro::Task<void> ScreenshotTextState::recognize()
{
    const QUuid token = QUuid::createUuid();
    assign(m_recognitionGeneration, token);
    assign(m_recognizing, true);
    setErrorMessage(std::nullopt);
    setStatus(tr("正在识别文字…"));
    // A superseded recognition cannot be used any more.
    m_recognition.cancel();
    QFuture<TextRecognizer::Result> running = m_recognizer->recognize(m_image);
    // Shares its state with the typed future, so cancelling the member cancels this very run.
    m_recognition = QFuture<void>(running);
    QPointer<ScreenshotTextState> self(this);
    QFuture<void> finished(running);
    co_await finished;
    // The QPointer is tested first because the token is a member. A superseded run leaves
    // m_recognizing alone, as the newer run or stop() has already set it. result() may only be
    // read when a result was stored.
    if (!self || m_recognitionGeneration != token || running.isCanceled() || running.resultCount() == 0)
        co_return;
    const TextRecognizer::Result result = running.result();
    if (result.failure) {
        assign(m_recognizing, false);
        setStatus(QString());
        setErrorMessage(tr("文字识别失败：") + *result.failure);
        co_return;
    }
    const QString text = result.lines.join(QLatin1Char('\n'));
    setSourceText(text);
    // Has to be cleared before the automatic translation below, since startTranslation() returns
    // at once while isWorking() holds.
    assign(m_recognizing, false);
    setStatus(text.isEmpty() ? tr("未识别到文字，可以手动输入或重新识别") : tr("文字已提取，可编辑后翻译"));
    if (m_initiallyTranslate && !text.isEmpty())
        co_await startTranslation();
}

QCoro::Task<void> ScreenshotTextState::startTranslation()
{
    const QString sample = m_sourceText.trimmed();
    // Trimming serves this test and the language check; translate() later sends the source text
    // with its blanks intact.
    if (sample.isEmpty() || isWorking())
        co_return;
    const QUuid token = QUuid::createUuid();
    assign(m_translationGeneration, token);
    assign(m_translating, true);
    setErrorMessage(std::nullopt);
    setStatus(tr("正在检查翻译语言…"));
    // An automatic target has no locale code and is passed as an empty string.
    const QString target = localeLanguage(m_targetLanguage).value_or(QString());
    // The service decides from the sample which language it is in.
    std::shared_ptr<TranslationService> service = m_translation;
    QPointer<ScreenshotTextState> self(this);
    std::optional<TranslationService::Availability> answer;
    QString failure;
    // The task is made before the try block: GCC 12 mishandles argument temporaries of an await there.
    QCoro::Task<TranslationService::Availability> check = service->availability(sample, target);
    try {
        answer = co_await std::move(check);
    } catch (const std::exception& error) {
        // Leaves the answer empty, which the test further down reports together with this message.
        failure = QString::fromUtf8(error.what());
    }
    // The owner may have deleted this object or called stop() during the check, so nothing of it
    // is touched before both tests pass.
    if (!self || m_translationGeneration != token)
        co_return;
    if (!answer) {
        assign(m_translating, false);
        setStatus(QString());
        setErrorMessage(tr("无法确定翻译语言，请手动选择原文语言。") + QLatin1Char('\n') + failure);
        co_return;
    }
    if (*answer == TranslationService::Availability::unsupported) {
        assign(m_translating, false);
        setStatus(QString());
        setErrorMessage(tr("无法翻译这组语言。请检查原文语言；相同语言无需翻译。"));
        co_return;
    }
    // Every answer but unsupported goes on to the translation; only the progress text differs.
    setStatus(*answer == TranslationService::Availability::installed ? tr("正在翻译…")
                                                                      : tr("需要下载语言包，请在系统提示中确认"));
    // For example, automatic to chinese gives no source and "zh-Hans". Choosing english next gives
    // "en", a different pair, so the revision keeps its initial value; repeating the same pair
    // raises the revision by one instead.
    ScreenshotTranslationConfiguration next;
    next.source = localeLanguage(m_sourceLanguage);
    next.target = localeLanguage(m_targetLanguage);
    // The same pair again: renewed in place, which alone runs it on the edited text.
    if (m_configuration && m_configuration->source == next.source && m_configuration->target == next.target)
        next.revision = m_configuration->revision + 1;
    setConfiguration(next);
}

// An equal configuration starts nothing, so a repeat needs a new revision. None, as passed by
// stop(), is stored without starting a translation, and the next start then has no earlier pair to
// renew. The task returned by translate() is dropped; the coroutine carries on by itself.
void ScreenshotTextState::setConfiguration(std::optional<ScreenshotTranslationConfiguration> configuration)
{
    if (m_configuration == configuration)
        return;
    m_configuration = std::move(configuration);
    emit changed();
    if (m_configuration)
        translate();
}

// Needs a stored configuration, as it dereferences it at once. It takes over the token drawn by
// startTranslation() instead of drawing one, so a single token covers both the check and the
// translation. Text and pair are copied, which keeps later edits out of the running job.
QCoro::Task<void> ScreenshotTextState::translate()
{
    const QUuid token = m_translationGeneration;
    const QString text = m_sourceText;
    const ScreenshotTranslationConfiguration pair = *m_configuration;
    std::shared_ptr<TranslationService> service = m_translation;
    QPointer<ScreenshotTextState> self(this);
    std::optional<QString> result;
    QString failure;
    QCoro::Task<QString> translation = service->translate(text, pair.source, pair.target.value_or(QString()));
    try {
        result = co_await std::move(translation);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || m_translationGeneration != token)
        co_return;
    assign(m_translating, false);
    if (result) {
        setTranslatedText(*result);
        setStatus(tr("翻译完成"));
    } else {
        // The previous translated text stays in place after a failure.
        setStatus(QString());
        setErrorMessage(tr("翻译未完成：") + failure);
    }
}

void ScreenshotTextState::stop()
{
    // New tokens come first: whatever resumes from here on fails its comparison. Those coroutines
    // then return without clearing their flags, so stop() clears them itself below.
    assign(m_translationGeneration, QUuid::createUuid());
    assign(m_recognitionGeneration, QUuid::createUuid());
    setConfiguration(std::nullopt);
    setFlags(false, false);
    setStatus(tr("已停止，原图和现有文字已保留"));
    // Nobody waits for it any more: let the engine give up early.
    m_recognition.cancel();
}

} // namespace tessarin
