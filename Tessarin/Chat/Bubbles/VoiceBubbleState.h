#pragma once

#include "Tessarin/Voice/AudioFilePlayer.h"

#include <QUrl>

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
