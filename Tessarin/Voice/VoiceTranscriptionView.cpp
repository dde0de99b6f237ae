/*
 * Turns one voice clip into text and draws the stage that work has reached. showEvent() and
 * retry() lead to run(), whose coroutine may ask for permission, then transcribes and stores the
 * outcome in the state fields. render() derives the labels, spinner and retry button from those
 * fields and emits stateChanged(). A run can outlive the panel or be overtaken by a retry, so its
 * outcome counts only while its generation is the newest.
 */
#include "Tessarin/Voice/VoiceTranscriptionView.h"

#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/TaskCancelledError.h"
#include "Tessarin/Platform/Speech/VoiceTranscriptionError.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

// The child widgets are made without a parent; the layouts hand them to the panel. Those in the
// header row get theirs when addLayout() joins that row to the column.
VoiceTranscriptionView::VoiceTranscriptionView(QString path, QString language, bool manual,
                                               SpeechRecognition recognition, QWidget* parent)
    : QWidget(parent), m_path(std::move(path)), m_language(std::move(language)), m_manual(manual),
      m_recognition(std::move(recognition)), m_header(new QLabel), m_spinner(new Spinner(10)), m_body(new QLabel),
      m_errorLabel(new QLabel), m_retry(new QPushButton(tr("重试")))
{
    setMaximumWidth(maximumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_header->setFont(Typography::font(Typography::Style::caption));
    header->addWidget(m_header);
    header->addWidget(m_spinner);
    header->addStretch(1);
    column->addLayout(header);
    m_body->setFont(Typography::systemFont(13));
    // Left to itself QLabel guesses the format, and a transcript holding "<b>" could be drawn as
    // rich text.
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_body);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setFont(Typography::font(Typography::Style::caption));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setFont(Typography::font(Typography::Style::caption));
    column->addWidget(m_retry, 0, Qt::AlignLeft);
    // A palette or a style sheet keeps the colour it was given: the panel can stay on screen
    // while the appearance changes.
    followAppearance(this, this, [this](Appearance) {
        QPalette secondary; // only the text colour is set; the rest follows the panel
        secondary.setColor(QPalette::WindowText, DesignTokens::secondaryLabel().in(this));
        m_header->setPalette(secondary);
        m_errorLabel->setPalette(secondary);
        m_retry->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                                   .arg(DesignTokens::linkText().in(this).name()));
    });
    connect(m_retry, &QPushButton::clicked, this, &VoiceTranscriptionView::retry);
    render();
}

void VoiceTranscriptionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_ranAttempt starts at -1 and m_attempt at 0, so the first show runs. A later show finds
    // them equal and keeps the result, also after a retry has made both 1.
    if (m_ranAttempt != m_attempt)
        run();
}

void VoiceTranscriptionView::retry()
{
    ++m_attempt;
    run();
}

void VoiceTranscriptionView::run()
{
    m_ranAttempt = m_attempt;
    // Outdates any earlier run: if run 1 still waits when a retry makes this 2, run 1 sees the
    // mismatch on waking and writes nothing.
    const quint64 generation = ++m_generation;
    m_working = true;
    m_text.reset();
    m_error.reset();
    render();
    // The lambda captures nothing because captures would die with the temporary lambda at the
    // first suspension, while parameters are copied into the coroutine frame. The body runs at
    // once up to that suspension, and the dropped task carries on by itself.
    [](QPointer<VoiceTranscriptionView> view, quint64 generation) -> QCoro::Task<void> {
        const auto current = [&] { return view && view->m_generation == generation; };
        // The automatic first try never prompts for permission.
        if (view->m_manual || view->m_attempt >= 1) {
            view->m_authorizing =
                view->m_recognition.authorizationStatus() == SpeechRecognition::Authorization::notDetermined;
            view->render();
            QCoro::Task<bool> asking = authorizeSpeechRecognition(view->m_recognition);
            const bool granted = co_await std::move(asking);
            // The panel may be gone after the wait, so this check comes before view is used again.
            if (!current())
                co_return;
            view->m_authorizing = false;
            // A refusal ends the run before transcription starts; setting m_error is what brings
            // up the retry button.
            if (!granted) {
                view->m_error = VoiceTranscriptionError(VoiceTranscriptionError::Kind::permissionDenied).description();
                view->m_working = false;
                view->render();
                co_return;
            }
        }
        // Held in locals until the run proves current. A cancellation leaves both empty, so it
        // shows neither as a transcript nor as an error.
        std::optional<QString> text;
        std::optional<QString> error;
        try {
            QCoro::Task<QString> transcribing =
                transcribeVoiceClip(view->m_path, view->m_language, view->m_recognition);
            text = co_await std::move(transcribing);
        } catch (const TaskCancelledError&) {
        } catch (const VoiceTranscriptionError& e) {
            error = e.description();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!current())
            co_return; // cancelled meanwhile: the text is dropped
        view->m_text = text;
        view->m_error = error;
        view->m_working = false;
        view->render();
    }(QPointer<VoiceTranscriptionView>(this), generation);
}

void VoiceTranscriptionView::render()
{
    m_header->setText(m_authorizing ? tr("等待系统语音识别授权") : tr("语音转文字"));
    m_spinner->setVisible(m_working);
    m_body->setVisible(m_text.has_value());
    // An empty transcript still counts as a result: the optional holds a value, and a notice
    // stands in for the text.
    if (m_text)
        m_body->setText(m_text->isEmpty() ? tr("未识别到文字") : *m_text);
    m_errorLabel->setVisible(m_error.has_value());
    m_retry->setVisible(m_error.has_value());
    if (m_error)
        m_errorLabel->setText(*m_error);
    updateGeometry();
    emit stateChanged();
}

void VoiceTranscriptionView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill = DesignTokens::incomingBubble().in(this);
    fill.setAlphaF(0.7f);
    p.fillPath(path, fill);
}

} // namespace tessarin
