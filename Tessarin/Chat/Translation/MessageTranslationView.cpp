/*
 * Shows the translation of one message in a small rounded panel and drives the lookup behind it.
 * refresh() tries the shared cache, then asks the service whether the language pair is available,
 * and startTranslation() gets and stores the result. Both write their outcome into the same few
 * members and call showState(), which derives labels, button and layout from them. Each run takes
 * a new generation number, so a run overtaken by a later one drops its answer after waiting.
 */
#include "Tessarin/Chat/Translation/MessageTranslationView.h"

#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Platform/Translation/LocalTextResultCache.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

namespace tessarin {

namespace {
constexpr int padding = 10;
constexpr int spacing = 7;

// The format is looked up at run time, so the literals passed in are marked with QT_TRANSLATE_NOOP
// under this same context; otherwise lupdate would not find them.
QString formatted(const char* format, const QString& description)
{
    // One pass: the description is never read as a further placeholder.
    return QCoreApplication::translate("MessageTranslationView", format).arg(description);
}
} // namespace

MessageTranslationView::MessageTranslationView(QString text, QString target, bool manual,
                                               std::shared_ptr<TranslationService> service, Recognizer recognizer,
                                               QWidget* parent)
    : BubblePart(parent), m_text(std::move(text)), m_target(std::move(target)), m_manual(manual),
      m_service(std::move(service)), m_recognizer(std::move(recognizer)), m_header(new QLabel(this)),
      m_body(new QLabel(this)), m_action(new QPushButton(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_header->setFont(Typography::font(Typography::Style::caption));
    m_header->setTextFormat(Qt::PlainText);
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_action->setFlat(true);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setFont(Typography::font(Typography::Style::caption));
    connect(m_action, &QPushButton::clicked, this, &MessageTranslationView::runAction);
    // Drawn again in the new colours when the appearance switches under a panel on screen.
    followAppearance(this, this, [this](Appearance) { showState(); });
    if (isVisibleForText())
        refresh();
}

MessageTranslationView::~MessageTranslationView() = default;

const std::optional<QString>& MessageTranslationView::language() const
{
    // The outer optional says whether the recogniser has been asked, the inner one holds its
    // answer. An unknown language is therefore remembered too and not looked for again at the next
    // layout.
    if (!m_language)
        m_language.emplace(m_recognizer ? m_recognizer(m_text) : std::nullopt);
    return *m_language;
}

bool MessageTranslationView::sameLanguage() const
{
    const std::optional<QString>& recognised = language();
    // An unrecognised language counts as different, so the text still gets a translation attempt.
    return recognised && *recognised == m_target;
}

QCoro::Task<void> MessageTranslationView::refresh()
{
    // A new number makes any run still waiting stale. The earlier outcome is cleared with it, so
    // no old translation or note stands beside the new state.
    const quint64 generation = ++m_generation;
    QPointer<MessageTranslationView> self(this);
    m_translated.reset();
    m_needsDownload = false;
    m_status.reset();
    m_loading = false;
    if (sameLanguage()) {
        showState();
        co_return;
    }
    const QString key = LocalTextResultCache::translationKey(m_target, m_text);
    if (const std::optional<QString> cached = LocalTextResultCache::shared().value(key)) {
        m_translated = cached;
        showState();
        co_return;
    }
    m_loading = true;
    showState();
    std::optional<TranslationService::Availability> answer;
    QString failure;
    // The task is made before the try block: GCC 12 mishandles argument temporaries of an await there.
    QCoro::Task<TranslationService::Availability> check = m_service->availability(m_text, m_target);
    try {
        answer = co_await std::move(check);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // A superseded check writes nothing, its error included.
    if (!self || generation != m_generation)
        co_return;
    // From here the view exists and this run is the latest one. The test above asks self first,
    // because m_generation cannot be read from a destroyed view.
    m_loading = false;
    if (!answer) {
        m_status = formatted(QT_TRANSLATE_NOOP("MessageTranslationView", "无法确定翻译语言：%1"), failure);
        showState();
        co_return;
    }
    switch (*answer) {
    case TranslationService::Availability::installed:
        // This takes another generation number, so nothing in this run may touch the state after
        // it.
        co_await startTranslation();
        co_return;
    case TranslationService::Availability::supported:
        // The download offer is shown first. A manual request then goes straight on into the
        // translation, which clears the offer again, while an automatic one waits for the button.
        m_needsDownload = true;
        m_status = tr("首次翻译需要系统语言包。");
        showState();
        if (m_manual)
            co_await startTranslation();
        co_return;
    case TranslationService::Availability::unsupported:
        m_status = tr("系统暂不支持这两种语言之间的翻译。");
        break;
    }
    showState();
}

QCoro::Task<void> MessageTranslationView::startTranslation()
{
    const quint64 generation = ++m_generation;
    QPointer<MessageTranslationView> self(this);
    m_needsDownload = false;
    m_loading = true;
    m_status.reset();
    showState();
    const std::optional<QString> source = language();
    std::optional<QString> result;
    QString failure;
    QCoro::Task<QString> translation = m_service->translate(m_text, source, m_target);
    try {
        result = co_await std::move(translation);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (result) {
        m_translated = result;
        // The key is built from target and text just as in refresh(), so a later view of the same
        // text finds the result there.
        LocalTextResultCache::shared().store(*result, LocalTextResultCache::translationKey(m_target, m_text));
    } else {
        m_status = formatted(QT_TRANSLATE_NOOP("MessageTranslationView", "翻译未完成：%1"), failure);
    }
    showState();
}

QString MessageTranslationView::bodyText() const
{
    // A translation wins over the same-language note, and that over a status. While a text in
    // another language is loading none of them applies, and the body takes no room.
    if (m_translated)
        return *m_translated;
    if (sameLanguage())
        return tr("原文已是目标语言");
    return m_status.value_or(QString());
}

std::optional<QString> MessageTranslationView::actionTitle() const
{
    if (m_needsDownload)
        return tr("下载语言包并翻译");
    // Retry is left for a finished run without a translation: a failed check, a failed translation
    // or an unsupported pair.
    if (!m_loading && !m_translated && !sameLanguage())
        return tr("重试翻译");
    return std::nullopt;
}

void MessageTranslationView::runAction()
{
    // A retry starts again at refresh(), so the availability is asked anew and a pack installed
    // meanwhile is noticed.
    if (m_needsDownload)
        startTranslation();
    else
        refresh();
}

void MessageTranslationView::showState()
{
    setVisible(isVisibleForText());
    m_header->setText(m_loading ? tr("译文") + QStringLiteral(" …") : tr("译文"));
    // The label colours keep their alpha: without it the secondary grey is drawn as the primary colour.
    const auto colour = [this](const ColorToken& token) {
        return QStringLiteral("color: %1;").arg(token.in(this).name(QColor::HexArgb));
    };
    m_header->setStyleSheet(colour(DesignTokens::secondaryLabel()));
    m_action->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                                .arg(DesignTokens::link().in(this).name()));
    // Texts and fonts are set before placeChildren() runs, as it measures the wrapped height from
    // them.
    m_body->setText(bodyText());
    m_body->setVisible(!bodyText().isEmpty());
    if (m_translated) {
        m_body->setFont(Typography::systemFont(13));
        m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_body->setStyleSheet(colour(DesignTokens::primaryLabel()));
    } else {
        m_body->setFont(Typography::font(Typography::Style::caption));
        m_body->setTextInteractionFlags(Qt::NoTextInteraction);
        m_body->setStyleSheet(colour(DesignTokens::secondaryLabel()));
    }
    const std::optional<QString> action = actionTitle();
    m_action->setVisible(bool(action));
    m_action->setText(action.value_or(QString()));
    // updateGeometry() tells the parent layout that the size hint changed. The children are also
    // placed directly, since no resize event comes when the panel keeps its size.
    updateGeometry();
    placeChildren();
    update();
    emit stateChanged();
}

QSize MessageTranslationView::sizeForWidth(int limit) const
{
    // The lower bound leaves at least one pixel for the text: a limit of 500 gives 320 wide and
    // 300 inside, a limit of 10 gives 21 and 1.
    const int width = std::max(std::min(maximumWidth, limit), 2 * padding + 1);
    const int inner = width - 2 * padding;
    int height = m_header->sizeHint().height();
    if (!bodyText().isEmpty())
        height += spacing + m_body->heightForWidth(inner);
    if (actionTitle())
        height += spacing + m_action->sizeHint().height();
    return {width, height + 2 * padding};
}

void MessageTranslationView::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

// Stacks the same rows with the same gaps as sizeForWidth() adds up. A change in one needs the
// other too, or rows are cut off or leave a gap.
void MessageTranslationView::placeChildren()
{
    const int inner = width() - 2 * padding;
    int y = padding;
    m_header->setGeometry(padding, y, inner, m_header->sizeHint().height());
    y += m_header->height();
    if (!bodyText().isEmpty()) {
        const int height = m_body->heightForWidth(inner);
        m_body->setGeometry(padding, y + spacing, inner, height);
        y += spacing + height;
    }
    if (actionTitle())
        m_action->setGeometry(padding, y + spacing, m_action->sizeHint().width(), m_action->sizeHint().height());
}

void MessageTranslationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill = DesignTokens::incomingBubble().in(this);
    fill.setAlphaF(0.65f);
    painter.fillPath(path, fill);
}

} // namespace tessarin
