/*
 * Shows a media player it does not own and keeps a small control bar in step with it. Signals from
 * the player refresh the button and the slider, while clicks and slider actions go straight to the
 * player, whose next signals then update the bar. Setting a player first detaches the previous
 * one, so at most one is connected at a time. The pointer to the player clears itself if the
 * player is deleted elsewhere, which is why it is tested before use.
 */
#include "Tessarin/Design/NativeVideoPlayer.h"

#include "Tessarin/Design/AppIconImage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMultimediaWidgets/QVideoWidget>

namespace tessarin {

namespace {

// A click on the bar puts the knob where it was clicked, as a player's bar does, instead of a
// step towards it.
class JumpingSliderStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

NativeVideoPlayer::NativeVideoPlayer(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_video = new QVideoWidget(this);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    column->addWidget(m_video, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    m_playPause = new QToolButton(this);
    m_playPause->setAutoRaise(true);
    m_playPause->setIconSize(QSize(16, 16));
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    bar->addWidget(m_playPause);
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setAccessibleName(tr("播放进度"));
    auto* style = new JumpingSliderStyle;
    // QWidget::setStyle does not take ownership, so the slider is made the style's parent and
    // deletes it.
    style->setParent(m_position);
    m_position->setStyle(style);
    // Every way of moving the knob seeks, a drag, a click or a key: the knob alone snapped back
    // at the player's next position.
    connect(m_position, &QAbstractSlider::actionTriggered, this, [this] {
        // When actionTriggered is emitted, sliderPosition() already holds the new place but
        // value() still holds the old one.
        if (m_player)
            m_player->setPosition(m_position->sliderPosition());
    });
    bar->addWidget(m_position, 1);
    column->addLayout(bar);
    refreshControls();
}

NativeVideoPlayer::~NativeVideoPlayer()
{
    // The player can outlive this widget, so it must not keep a video output that is about to be
    // deleted.
    detach();
}

void NativeVideoPlayer::setPlayer(QMediaPlayer* player)
{
    if (player == m_player)
        return;
    detach();
    m_player = player;
    if (player) {
        player->setVideoOutput(m_video);
        connect(player, &QMediaPlayer::playbackStateChanged, this, &NativeVideoPlayer::refreshControls);
        connect(player, &QMediaPlayer::durationChanged, this, &NativeVideoPlayer::refreshControls);
        connect(player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
            // A knob being dragged is left alone, or playback would pull it from under the
            // pointer. setValue does not emit actionTriggered, so following the player never
            // causes a seek.
            if (!m_position->isSliderDown())
                m_position->setValue(int(position));
        });
    }
    refreshControls();
}

void NativeVideoPlayer::detach()
{
    if (!m_player)
        return;
    // Disconnected before pausing, so the state change from pause() no longer reaches this widget;
    // setPlayer refreshes the controls itself afterwards.
    m_player->disconnect(this);
    m_player->pause();
    // The output is cleared only while it is still this widget's, so one set elsewhere since then
    // stays.
    if (m_player->videoOutput() == m_video)
        m_player->setVideoOutput(nullptr);
    m_player = nullptr;
}

void NativeVideoPlayer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The play button's icon is tinted in the text colour of the appearance it was drawn in.
    if (event->type() == QEvent::PaletteChange && m_position)
        refreshControls();
}

void NativeVideoPlayer::refreshControls()
{
    const bool playing = m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    const QString label = playing ? tr("暂停") : tr("播放");
    m_playPause->setIcon(AppIconImageCache::shared().pixmap(playing ? AppIcon::pause : AppIcon::play, AppIconVariant::filled, 16,
                                                            palette().color(QPalette::WindowText)));
    m_playPause->setToolTip(label);
    m_playPause->setAccessibleName(label);
    m_playPause->setEnabled(m_player);
    m_position->setEnabled(m_player);
    // Runs again on durationChanged, as the duration may become known only after the player is
    // attached; until then the slider's range can be 0 to 0.
    m_position->setRange(0, m_player ? int(m_player->duration()) : 0);
}

} // namespace tessarin
