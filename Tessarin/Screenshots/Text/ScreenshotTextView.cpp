/*
 * Lays out the text window's content and keeps it in step with the state object. User input goes
 * to the state, whose changed() signal brings every widget up to date through refresh(). Writing
 * values back to the widgets ends there, because the panes set text silently and the state ignores
 * equal values. The view holds no text or language of its own, so new controls should follow the
 * same path through the state.
 */
#include "Tessarin/Screenshots/Text/ScreenshotTextView.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextPane.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// The picture scaled to fit its frame, never enlarged beyond its own size.
class PictureView final : public QWidget {
public:
    PictureView(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image)
    {
        setFixedHeight(ScreenshotTextView::pictureHeight);
        // The width comes from the layout alone, whatever the size of the picture.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(QCoreApplication::translate("ScreenshotTextView", "原始截图"));
    }

protected:
    // Sizes are in device-independent pixels: a 200×100 image with ratio 2 counts as 100×50. In a
    // 640×120 frame it would scale to 240×120, which is wider than its own size, so it stays
    // 100×50 and is centred at (270, 35). A 1280×800 picture is limited by the height and becomes
    // 192×120.
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        const QSizeF natural = m_image.deviceIndependentSize();
        QSizeF fitted = natural.scaled(size(), Qt::KeepAspectRatio);
        if (fitted.width() > natural.width())
            fitted = natural;
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(QRectF(rect()).center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// Each entry carries its language as an int, because positions differ between the boxes: index 0
// is automatic for the source but chinese for the target.
QComboBox* languageChoice(std::initializer_list<ScreenshotTextLanguage> languages)
{
    auto* choice = new QComboBox;
    for (const ScreenshotTextLanguage language : languages)
        choice->addItem(label(language), QVariant::fromValue(int(language)));
    return choice;
}

// A language the box does not offer, such as automatic in the target box, gives index -1 and
// leaves the selection as it was.
void choose(QComboBox* choice, ScreenshotTextLanguage language)
{
    const int index = choice->findData(QVariant::fromValue(int(language)));
    if (index >= 0)
        choice->setCurrentIndex(index);
}

// Relies on the int that languageChoice() stored with the entry.
ScreenshotTextLanguage chosen(const QComboBox* choice)
{
    return ScreenshotTextLanguage(choice->currentData().toInt());
}

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The state must not be null and must outlive the view, which keeps a plain pointer to it. Widgets
// created without a parent are adopted once their layouts join the outer one.
ScreenshotTextView::ScreenshotTextView(ScreenshotTextState* state, QWidget* parent)
    : QWidget(parent), m_state(state), m_picture(new PictureView(state->image(), this)),
      m_sourceLanguage(languageChoice(
          {ScreenshotTextLanguage::automatic, ScreenshotTextLanguage::chinese, ScreenshotTextLanguage::english})),
      m_targetLanguage(languageChoice({ScreenshotTextLanguage::chinese, ScreenshotTextLanguage::english})),
      m_translate(new QPushButton(tr("翻译"))), m_sourcePane(new ScreenshotTextPane(tr("原文"))),
      m_translatedPane(new ScreenshotTextPane(tr("译文"))), m_error(new QLabel), m_progress(new Spinner(14)),
      m_status(new QLabel), m_stop(new QPushButton(tr("停止"))), m_recognize(new QPushButton(tr("重新识别")))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* languages = new QHBoxLayout;
    languages->setSpacing(12);
    languages->addWidget(caption(tr("原文")));
    languages->addWidget(m_sourceLanguage);
    languages->addWidget(caption(tr("译文")));
    languages->addWidget(m_targetLanguage);
    languages->addWidget(m_translate);
    languages->addStretch();

    auto* texts = new QHBoxLayout;
    texts->setSpacing(14);
    texts->addWidget(m_sourcePane, 1);
    texts->addWidget(m_translatedPane, 1);

    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(Typography::font(Typography::Style::callout));
    // Lets the user select the message, which can include a service's own error text.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Tokens, not resolved colours: the window stays open while the appearance switches.
    setTokenColor(m_error, QPalette::WindowText, DesignTokens::systemRed());

    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(Typography::font(Typography::Style::caption));
    setTokenColor(m_status, QPalette::WindowText, DesignTokens::secondaryLabel());
    auto* statusBar = new QHBoxLayout;
    statusBar->addWidget(m_progress);
    statusBar->addWidget(m_status);
    statusBar->addStretch();
    statusBar->addWidget(m_stop);
    statusBar->addWidget(m_recognize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(m_picture);
    layout->addLayout(languages);
    // Only this row stretches, so extra window height goes to the two panes.
    layout->addLayout(texts, 1);
    layout->addWidget(m_error);
    layout->addLayout(statusBar);

    // Connected after the boxes were filled: adding the first entry selects it, and that signal
    // would otherwise overwrite the state's language.
    connect(m_sourceLanguage, &QComboBox::currentIndexChanged, this,
            [this] { m_state->setSourceLanguage(chosen(m_sourceLanguage)); });
    connect(m_targetLanguage, &QComboBox::currentIndexChanged, this,
            [this] { m_state->setTargetLanguage(chosen(m_targetLanguage)); });
    connect(m_sourcePane, &ScreenshotTextPane::edited, m_state, &ScreenshotTextState::setSourceText);
    connect(m_translatedPane, &ScreenshotTextPane::edited, m_state, &ScreenshotTextState::setTranslatedText);
    // The returned task is dropped here and for recognition; the coroutine goes on without it.
    connect(m_translate, &QPushButton::clicked, m_state, [this] { m_state->startTranslation(); });
    connect(m_stop, &QPushButton::clicked, m_state, &ScreenshotTextState::stop);
    connect(m_recognize, &QPushButton::clicked, m_state, [this] { m_state->recognize(); });
    connect(m_state, &ScreenshotTextState::changed, this, &ScreenshotTextView::refresh);
    // The state's initial values were never signalled, so they are fetched once by hand.
    refresh();
}

void ScreenshotTextView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again after hiding or minimising. Recognising once more would replace the
    // source text the user may have edited.
    if (m_shown)
        return;
    m_shown = true;
    m_state->recognize();
}

// Runs for each changed field, thus several times during one job, and so has to stay cheap and
// repeatable.
void ScreenshotTextView::refresh()
{
    const bool working = m_state->isWorking();
    choose(m_sourceLanguage, m_state->sourceLanguage());
    choose(m_targetLanguage, m_state->targetLanguage());
    // Locked while working because startTranslation() reads the target language both before and
    // after its wait; a change in between would translate into a language that was not checked.
    m_sourceLanguage->setEnabled(!working);
    m_targetLanguage->setEnabled(!working);
    // Mirrors the test at the top of startTranslation(), so the button is not offered when a click
    // would do nothing.
    m_translate->setEnabled(!working && !m_state->sourceText().trimmed().isEmpty());
    m_sourcePane->setText(m_state->sourceText());
    m_translatedPane->setText(m_state->translatedText());
    m_sourcePane->setEditable(!working);
    m_translatedPane->setEditable(!working);
    // Hidden when there is no error, so that the layout gives its space to the panes.
    m_error->setVisible(m_state->errorMessage().has_value());
    m_error->setText(m_state->errorMessage().value_or(QString()));
    m_progress->setVisible(working);
    m_status->setText(m_state->status());
    // Stop and recognise again share one place: exactly one of them is shown.
    m_stop->setVisible(working);
    m_recognize->setVisible(!working);
}

} // namespace tessarin
