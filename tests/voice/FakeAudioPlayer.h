/*
 * Lets a test steer playback without any audio. Player and test share one `Script`: the test sets
 * its flags and times, and the player's methods read them and update state and counters.
 */
#pragma once

#include "Tessarin/Voice/AudioFilePlayer.h"

namespace tessarin::test {

// A player whose position, end and failures the test sets; it counts what it was told.
class FakeAudioPlayer final : public AudioFilePlayer {
public:
    // Held by `shared_ptr`, so a test can still read the counters after the player is destroyed.
    struct Script {
        double duration = 4;
        bool prepares = true;
        bool plays = true;
        double time = 0;
        bool playing = false;
        // Counts successful starts only; a `play` refused through `plays` leaves it unchanged.
        int plays_ = 0;
        int pauses = 0;
        int rewinds = 0;
    };
    explicit FakeAudioPlayer(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

    bool prepareToPlay() override { return m_script->prepares; }
    bool play() override
    {
        if (!m_script->plays)
            return false;
        m_script->playing = true;
        ++m_script->plays_;
        return true;
    }
    void pause() override
    {
        m_script->playing = false;
        ++m_script->pauses;
    }
    void stop() override { m_script->playing = false; }
    bool isPlaying() override { return m_script->playing; }
    double currentTime() override { return m_script->time; }
    void setCurrentTime(double seconds) override
    {
        m_script->time = seconds;
        // Counts every seek, whatever the target.
        ++m_script->rewinds;
    }
    double duration() override { return m_script->duration; }

private:
    std::shared_ptr<Script> m_script;
};

} // namespace tessarin::test
