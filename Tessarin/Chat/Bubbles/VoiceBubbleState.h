#pragma once

#include "Tessarin/Voice/AudioFilePlayer.h"

#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

namespace tessarin {

// What a voice message's bubble plays and shows, kept apart from the bubble so that a row
// rebuilt while the clip plays carries on where it was. Main thread only.
struct VoiceBubbleState {
    std::shared_ptr<AudioFilePlayer> player;
    // A player is being made and prepared off the main thread.
    bool isOpening = false;
    // Counts the starts over, so a player that was still being made for an earlier file is dropped.
    int generation = 0;
    std::optional<QUrl> localURL; // the file the player and the progress belong to
    bool isPlaying = false;
    bool isDownloading = false;
    bool hasPlayed = false;
    double progress = 0;
    bool transcriptionRequested = false;
    bool transcriptionHidden = false;
    int visibleBubbles = 0;

    // The played fraction, from the player.
    void readProgress()
    {
        const double length = player ? player->duration() : 0;
        progress = length > 0 ? std::min(player->currentTime() / length, 1.0) : 0;
    }

    // Pauses where it is; a bubble showing it follows on its next reading of the progress.
    void pause()
    {
        if (player) {
            player->pause();
            readProgress();
        }
        isPlaying = false;
    }

    // Stops the player and starts over, keeping hasPlayed and the transcript flags.
    void stopAndReset()
    {
        if (player)
            player->stop();
        player.reset();
        isOpening = false;
        ++generation;
        isPlaying = false;
        progress = 0;
        isDownloading = false;
    }
};

} // namespace tessarin
