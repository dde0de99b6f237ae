/*
 * Plays, draws and describes one voice clip. Playback lives in a shared state object that can
 * outlast the widget, so a rebuilt row picks up where the old one was. A press asks for a
 * download, pauses, or starts the clip, opening its player on a worker thread first if there is
 * none. While it plays, a timer reads the progress and repaints; other changes go through render,
 * which brings the transcript, spinner, description and layout in line with the state. The state
 * also counts the bubbles showing it, and the clip stops once none is left.
 */
#include "Tessarin/Chat/Bubbles/VoiceBubble.h"

#include "Tessarin/Chat/Bubbles/VoicePlayback.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Voice/GStreamerAudioPlayer.h"
#include "Tessarin/Voice/VoiceTranscriptionView.h"
#include "Tessarin/Voice/WaveformView.h"

#include <QContextMenuEvent>
#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QHideEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

constexpr int padding = 6;
constexpr double iconWidth = 12.6;
constexpr double iconHeight = 18;
constexpr int dotSize = 6;
constexpr int rowSpacing = 6;
constexpr int noticeHeight = 18;
// A sender's claimed length is bounded by the longest recording; a decoded clip shows its own.
constexpr qint64 longestClaimMs = 60'000;
constexpr qint64 longestDecodedMs = 3'600'000;

qint64 shownLengthMs(qint64 claimedMs, const VoiceBubbleState& state)
{
    const double decoded = state.player ? state.player->duration() : 0;
    // A decoded length wins over the claim: 12.34 seconds becomes 12340 ms and shows as 13. It is
    // capped before the multiplication because rounding a huge double to an integer would
    // overflow. Without a player, a claim of 90000 ms is cut to 60000 and a negative one to 0.
    if (std::isfinite(decoded) && decoded > 0)
        return std::min<qint64>(std::llround(std::min(decoded, 1e7) * 1000.0), longestDecodedMs);
    return std::clamp<qint64>(claimedMs, 0, longestClaimMs);
}

QFont secondsFont() { return Typography::font(Typography::Style::caption); }

struct OpenedPlayer {
    std::shared_ptr<AudioFilePlayer> player;
    std::optional<QString> openError;
};

// Runs on a worker thread: the media library can take seconds to load and to decode the start
// of a clip, and a peer's clip may not decode at all.
OpenedPlayer openPlayer(const AudioFilePlayer::Factory& makePlayer, const QString& path)
{
    OpenedPlayer opened;
    try {
        opened.player = makePlayer(path);
        // The result is not looked at here; startPlayback prepares again and reports a failure
        // then.
        opened.player->prepareToPlay();
    } catch (const AudioFilePlayer::OpenError& e) {
        // A player whose preparation threw is dropped, so a result carries either a player or an
        // error.
        opened.player.reset();
        opened.openError = e.description();
    }
    return opened;
}

} // namespace

VoiceBubble::VoiceBubble(Inputs inputs, QWidget* parent)
    : BubblePart(parent), m_inputs(std::move(inputs)), m_progressTimer(new QTimer(this)), m_spinner(new Spinner(12, this))
{
    if (!m_inputs.makePlayer)
        m_inputs.makePlayer = GStreamerAudioPlayer::factory();
    // Without a shared state the bubble makes its own, so m_state is never null after this.
    m_state = m_inputs.state ? m_inputs.state : std::make_shared<VoiceBubbleState>();
    if (m_state->localURL != m_inputs.localURL) {
        // A rebuilt row with another file (typically the finished download) starts over.
        m_state->stopAndReset();
        m_state->localURL = m_inputs.localURL;
    }
    if (m_inputs.transferring && !m_inputs.localURL)
        m_state->isDownloading = true;
    setCursor(Qt::PointingHandCursor);
    m_progressTimer->setInterval(50);
    m_progressTimer->setTimerType(Qt::PreciseTimer);
    connect(m_progressTimer, &QTimer::timeout, this, &VoiceBubble::tick);
    if (m_inputs.preferences)
        connect(m_inputs.preferences, &AppPreferences::valuesChanged, this, &VoiceBubble::render);
    // The row may have been rebuilt in the middle of a clip; the new bubble's timer has to take
    // over following it.
    if (m_state->isPlaying)
        m_progressTimer->start();
    render();
}

VoiceBubble::~VoiceBubble()
{
    // A bubble deleted while visible gets no hideEvent of this class, as the base destructor runs
    // after this one, so the count is taken back here.
    if (m_counted) {
        m_counted = false;
        --m_state->visibleBubbles;
        leaveScreen();
    }
}

double VoiceBubble::barWidth(qint64 durationMs)
{
    const double s = double(durationMs) / 1000.0;
    if (s < 1)
        return 72;
    // For example 30 seconds gives 72 + 29 / 59 * 126, about 134 points; 60 seconds and longer
    // give 198.
    return 72 + (std::min(s, 60.0) - 1) / 59 * 126;
}

bool VoiceBubble::transcribeAutomatically() const
{
    return m_inputs.preferences && m_inputs.preferences->values().transcribeVoiceMessages;
}

QString VoiceBubble::recognitionLanguage() const
{
    return m_inputs.preferences ? m_inputs.preferences->values().voiceRecognitionLanguage : QStringLiteral("zh-CN");
}

bool VoiceBubble::transcriptOn() const
{
    // Hiding wins over everything. Otherwise an explicit request shows the transcript for either
    // side, and the preference only for received messages.
    return !m_state->transcriptionHidden && (m_state->transcriptionRequested || (!m_inputs.outgoing && transcribeAutomatically()));
}

QString VoiceBubble::transcriptMenuTitle() const { return transcriptOn() ? tr("隐藏文字") : tr("转文字"); }

void VoiceBubble::toggleTranscript()
{
    if (transcriptOn()) {
        // Clearing the request alone would not do: with the automatic preference on, the
        // transcript would come straight back.
        m_state->transcriptionHidden = true;
        m_state->transcriptionRequested = false;
    } else {
        // Transcribing needs the file. The request is remembered in the state, and render makes
        // the view once the file is there.
        if (!m_inputs.localURL && m_inputs.onNeedsDownload)
            m_inputs.onNeedsDownload();
        m_state->transcriptionHidden = false;
        m_state->transcriptionRequested = true;
    }
    render();
}

void VoiceBubble::setPlaying(bool playing)
{
    // Sets the shared flag and this bubble's timer only; starting or pausing the player is up to
    // the caller.
    m_state->isPlaying = playing;
    if (playing)
        m_progressTimer->start();
    else
        m_progressTimer->stop();
}

void VoiceBubble::press()
{
    if (!m_inputs.localURL) {
        // Pressing again while it downloads asks again: the retry the description offers.
        m_state->isDownloading = true;
        if (m_inputs.onNeedsDownload)
            m_inputs.onNeedsDownload();
        render();
        return;
    }
    // The file is here, so a download flag left from before no longer holds.
    m_state->isDownloading = false;
    if (m_state->isPlaying) {
        m_state->pause();
        setPlaying(false);
        render();
        return;
    }
    // Announced before the player is opened, because openAndPlay asks after its wait whether this
    // clip is still the last one requested.
    if (m_inputs.playback)
        m_inputs.playback->requested(m_state);
    if (!m_state->player) {
        // A press during opening starts no second player; it still counts as the latest request,
        // so the clip plays when the first opening ends.
        if (!m_state->isOpening)
            openAndPlay();
        return;
    }
    startPlayback();
}

QCoro::Task<void> VoiceBubble::openAndPlay()
{
    // Held by the coroutine itself, because the bubble may be deleted during the wait; self tells
    // afterwards whether it still exists.
    const std::shared_ptr<VoiceBubbleState> state = m_state;
    const int generation = state->generation;
    state->isOpening = true;
    QPointer<VoiceBubble> self(this);
    // The factory and path are copied into the task, so the worker does not depend on the bubble
    // staying alive.
    QFuture<OpenedPlayer> opening = QtConcurrent::run(openPlayer, m_inputs.makePlayer, m_inputs.localURL->toLocalFile());
    const OpenedPlayer opened = co_await opening;
    if (state->generation != generation)
        co_return; // the file changed or the clip was reset meanwhile
    state->isOpening = false;
    if (opened.openError) {
        if (self)
            self->showPlaybackError(tr("无法打开语音文件：") + *opened.openError);
        co_return;
    }
    // Kept even if the bubble is gone, so another bubble with the same state need not open the
    // file again.
    state->player = opened.player;
    // A clip pressed after this one plays instead; this one waits, ready, for its next press.
    if (self && (!self->m_inputs.playback || self->m_inputs.playback->isLastRequested(state)))
        self->startPlayback();
}

void VoiceBubble::startPlayback()
{
    // A clip played to its end starts over; one paused halfway has a progress below 1 and goes on
    // from there.
    if (m_state->progress >= 1)
        m_state->player->setCurrentTime(0);
    if (m_state->player->prepareToPlay() && m_state->player->play()) {
        m_state->readProgress();
        // This also takes away the unread dot, which therefore stays when playback fails to start.
        m_state->hasPlayed = true;
        if (m_inputs.playback)
            m_inputs.playback->started(m_state);
        setPlaying(true);
        // Called at every successful start, resuming after a pause included, so the receiver has
        // to cope with repeats.
        if (m_inputs.onViewed)
            m_inputs.onViewed();
    } else {
        showPlaybackError(tr("音频无法播放，请检查本地语音文件后重试。"));
    }
    render();
}

void VoiceBubble::tick()
{
    if (!m_state->isPlaying) {
        // Paused from elsewhere: another voice message of the page started.
        setPlaying(false);
        render();
        return;
    }
    if (!m_state->player) {
        setPlaying(false);
        render();
        return;
    }
    m_state->readProgress();
    // The state says playing but the player has stopped by itself, which is taken as the end.
    // Progress is set to exactly 1 so that the next press rewinds.
    if (!m_state->player->isPlaying()) {
        m_state->progress = 1; // played to its end
        setPlaying(false);
    }
    // Only the progress and the description move while it plays; the size stays.
    refreshDescription();
    update();
}

void VoiceBubble::refreshDescription()
{
    const QString description = spokenDescription();
    // This runs every 50 ms during playback; setting an unchanged name would bother assistive
    // tools twenty times a second.
    if (accessibleName() != description) {
        setAccessibleName(description);
        setToolTip(description);
    }
}

void VoiceBubble::leaveScreen()
{
    // A row that is only rebuilt shows its successor in this turn; a bubble that really left the
    // screen stops its clip.
    QTimer::singleShot(0, QCoreApplication::instance(), [state = std::weak_ptr<VoiceBubbleState>(m_state)] {
        if (const auto held = state.lock(); held && held->visibleBubbles == 0)
            held->stopAndReset();
    });
}

void VoiceBubble::setLocalURL(std::optional<QUrl> url)
{
    if (url == m_inputs.localURL)
        return;
    m_inputs.localURL = std::move(url);
    m_state->stopAndReset();
    m_state->localURL = m_inputs.localURL;
    setPlaying(false);
    render();
}

void VoiceBubble::showEvent(QShowEvent* event)
{
    BubblePart::showEvent(event);
    // Show events can repeat, as when a minimised window returns, but each bubble may count only
    // once.
    if (!m_counted) {
        m_counted = true;
        ++m_state->visibleBubbles;
    }
    if (m_state->isPlaying)
        m_progressTimer->start();
    render();
}

void VoiceBubble::hideEvent(QHideEvent* event)
{
    BubblePart::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising the window; the bubble
    // stays counted and its clip plays on.
    if (event->spontaneous() || !m_counted)
        return;
    m_counted = false;
    --m_state->visibleBubbles;
    m_progressTimer->stop();
    leaveScreen();
}

void VoiceBubble::showPlaybackError(QString message)
{
    m_playbackError = std::move(message);
    if (m_alert)
        m_alert->close();
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("无法播放语音"),
                                  m_playbackError->isEmpty() ? tr("请重试。") : *m_playbackError, QMessageBox::NoButton,
                                  this);
    alert->addButton(tr("好"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_alert == alert)
            m_playbackError.reset();
    });
    m_alert = alert;
    // Returns at once instead of running a nested event loop, so the caller carries on while the
    // alert is up.
    alert->open();
}

QMessageBox* VoiceBubble::playbackAlert() const { return m_alert; }

QString VoiceBubble::spokenDescription() const
{
    QString state;
    // The order matters: a download under way hides the other states, and a paused clip must be
    // told apart before hasPlayed, which is true for it too.
    if (m_state->isDownloading)
        state = tr("正在下载，点击可重试下载");
    else if (!m_inputs.localURL)
        state = tr("尚未下载，点击下载");
    else if (m_state->isPlaying)
        state = tr("正在播放，点击暂停");
    else if (m_state->progress > 0 && m_state->progress < 1)
        state = tr("已暂停，点击继续播放");
    else if (m_state->hasPlayed)
        state = tr("已播放，点击重新播放");
    else
        state = tr("未播放，点击播放");
    const QString unread = showsUnreadDot() ? tr("，未读") : QString();
    // The seconds as the bar shows them: the locale's digits without group separators.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return tr("语音 %1 秒，%2%3").arg(locale.toString(seconds(shownLengthMs(m_inputs.durationMs, *m_state))), state, unread);
}

std::optional<QString> VoiceBubble::shownNotice() const
{
    if (!m_inputs.downloadNotice || m_inputs.localURL)
        return std::nullopt;
    // The error text after "下载失败：" can be as long as the failure made it.
    return elidedLine(QFontMetrics(secondsFont()), *m_inputs.downloadNotice, width());
}

double VoiceBubble::rowWidth() const
{
    return barWidth(m_inputs.durationMs) + (showsUnreadDot() ? rowSpacing + dotSize : 0);
}

QRectF VoiceBubble::barRect() const
{
    // Outgoing rows end at the right edge with the dot counted in. In a width of 300, a one-second
    // unread clip has a row of 84: the bar spans 216 to 288 and the dot 294 to 300.
    const double x = m_inputs.outgoing ? width() - rowWidth() : 0;
    return {x, 0, barWidth(m_inputs.durationMs), double(barHeight)};
}

QSize VoiceBubble::sizeForWidth(int limit) const
{
    // The row, notice and transcript are stacked: the widest sets the width, cut to the limit, and
    // the heights add up. With a notice and a transcript 40 high that is 36 + 18 + 6 + 40 = 100.
    int w = int(std::ceil(rowWidth()));
    int h = barHeight;
    if (m_inputs.downloadNotice && !m_inputs.localURL) {
        w = std::max(w, advanceUpTo(QFontMetrics(secondsFont()), *m_inputs.downloadNotice, std::max(limit, 1)) + 2);
        h += noticeHeight;
    }
    if (m_transcript) {
        const int tw = std::min(VoiceTranscriptionView::maximumWidth, std::max(limit, 1));
        const int shown = std::min(m_transcript->sizeHint().width(), tw);
        w = std::max(w, shown);
        h += rowSpacing + m_transcript->heightForWidth(shown);
    }
    return {std::min(w, std::max(limit, 1)), h};
}

void VoiceBubble::render()
{
    const bool shown = transcriptOn() && m_inputs.localURL;
    const QString path = m_inputs.localURL ? m_inputs.localURL->toLocalFile() : QString();
    // The view is made for one language and one file, so a change of either calls for a new one.
    const bool stale = m_transcript && m_transcript->property("key").toString() != recognitionLanguage() + path;
    if (m_transcript && (!shown || stale)) {
        delete m_transcript; // its run is cancelled with it
        // Cleared before the signal, since a listener that asks for the new size reads this
        // pointer.
        m_transcript = nullptr;
        emit sizeChanged();
    }
    if (shown && !m_transcript) {
        m_transcript = new VoiceTranscriptionView(path, recognitionLanguage(), m_state->transcriptionRequested,
                                                  m_inputs.recognition, this);
        m_transcript->setProperty("key", recognitionLanguage() + path);
        // The text arrives after the view is made and changes its height, so the view is placed
        // again and the owner told.
        connect(m_transcript, &VoiceTranscriptionView::stateChanged, this, [this] {
            updateGeometry();
            placeChildren();
            emit sizeChanged();
        });
        m_transcript->show();
        emit sizeChanged();
    }
    // With reduced motion the spinner stays hidden and paintEvent draws an hourglass in its place.
    m_spinner->setVisible(m_state->isDownloading && !m_inputs.reduceMotion);
    refreshDescription();
    updateGeometry();
    placeChildren();
    update();
}

void VoiceBubble::placeChildren()
{
    const QRectF bar = barRect();
    m_spinner->move(int(bar.left() + padding + (iconWidth - 12) / 2), int(bar.center().y() - 6));
    if (m_transcript) {
        const int w = std::min({m_transcript->sizeHint().width(), VoiceTranscriptionView::maximumWidth, width()});
        // Must match the stacking in sizeForWidth, or the transcript would overlap the notice or
        // be cut off.
        int top = barHeight + rowSpacing + (m_inputs.downloadNotice && !m_inputs.localURL ? noticeHeight : 0);
        m_transcript->setGeometry(m_inputs.outgoing ? width() - w : 0, top, w, m_transcript->heightForWidth(w));
    }
}

void VoiceBubble::resizeEvent(QResizeEvent* event)
{
    BubblePart::resizeEvent(event);
    placeChildren();
}

void VoiceBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    QPainterPath path;
    path.addRoundedRect(bar, 6, 6);
    p.fillPath(path, (m_inputs.outgoing ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble()).in(this));
    const QColor foreground =
        (m_inputs.outgoing ? DesignTokens::outgoingBubbleText() : DesignTokens::incomingBubbleText()).in(this);

    const QRectF icon(bar.left() + padding, bar.center().y() - iconHeight / 2, iconWidth, iconHeight);
    // While downloading with motion allowed no icon is drawn, because the spinner child sits in
    // its place.
    if (!m_state->isDownloading)
        AppIconView::paint(p, icon, m_state->isPlaying ? AppIcon::pause : AppIcon::play, AppIconVariant::outline, foreground);
    else if (m_inputs.reduceMotion)
        AppIconView::paint(p, icon, AppIcon::hourglass, AppIconVariant::outline, foreground);

    // The text may switch to the decoded length once a player exists, while the bar keeps the
    // width of the claimed one and does not jump.
    const QString secondsText = QString::number(seconds(shownLengthMs(m_inputs.durationMs, *m_state))) + QLatin1Char('"');
    p.setFont(secondsFont());
    const double textWidth = QFontMetricsF(secondsFont()).horizontalAdvance(secondsText);
    const QRectF text(bar.right() - padding - textWidth, bar.top(), textWidth + 1, bar.height());
    p.setPen(foreground);
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, secondsText);

    const double waveLeft = icon.right() + 3;
    // The waveform takes what is left between icon and seconds. In a bar of 72 with text 15 wide
    // it runs from 21.6 to 48; the clamp keeps wide text from giving it a negative width.
    const QRectF wave(waveLeft, bar.center().y() - 9, std::max(text.left() - 3 - waveLeft, 0.0), 18);
    WaveformView::paint(p, wave, m_inputs.waveform, m_state->progress, foreground);

    if (showsUnreadDot()) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesignTokens::danger().in(this));
        p.drawEllipse(QRectF(bar.right() + rowSpacing, bar.center().y() - dotSize / 2.0, dotSize, dotSize));
    }
    if (const std::optional<QString> notice = shownNotice()) {
        p.setPen(DesignTokens::danger().in(this));
        p.drawText(QRectF(0, barHeight, width(), noticeHeight),
                   (m_inputs.outgoing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, *notice);
    }
}

void VoiceBubble::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the bar reacts; clicks beside it, on the dot or below it do nothing here.
    if (event->button() == Qt::LeftButton && barRect().contains(event->position()))
        press();
}

QMenu* VoiceBubble::makeContextMenu()
{
    auto* menu = new QMenu(this);
    // A menu is built for each opening, so its title fits the current state, and it deletes itself
    // on closing because popup returns while it is still open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(transcriptMenuTitle(), this, &VoiceBubble::toggleTranscript);
    if (!m_inputs.messageActions.isEmpty()) {
        menu->addSeparator();
        addMessageActions(menu, m_inputs.messageActions);
    }
    return menu;
}

void VoiceBubble::contextMenuEvent(QContextMenuEvent* event) { makeContextMenu()->popup(event->globalPos()); }

} // namespace tessarin
