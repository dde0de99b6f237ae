#pragma once

#include <QMediaPlayer>
#include <QPointer>
#include <QWidget>

class QSlider;
class QToolButton;
class QVideoWidget;

namespace tessarin {

// Shows a caller's player: the picture kept in its aspect ratio, and a bar with play/pause and
// the position. Attaches the player while shown; removing it pauses and detaches the player.
class NativeVideoPlayer : public QWidget {
    Q_OBJECT
public:
    explicit NativeVideoPlayer(QWidget* parent = nullptr);
    ~NativeVideoPlayer() override;

    QMediaPlayer* player() const { return m_player; }
    // The same player again changes nothing; another one takes its place.
    void setPlayer(QMediaPlayer* player);
    QVideoWidget* videoWidget() const { return m_video; }
    QSlider* positionSlider() const { return m_position; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void detach();
    void refreshControls();

    QPointer<QMediaPlayer> m_player;
    QVideoWidget* m_video;
    QToolButton* m_playPause = nullptr;
    QSlider* m_position = nullptr;
};

} // namespace tessarin
