#pragma once

namespace tessarin {

// Tells which of the speech engine's state reports ends the utterance being spoken. The engine
// reports only that it is speaking or ready, late and without naming the utterance: the ready
// report of one that was cut off can come after the next was handed over, and must not end it.
// Reports come in order, one when speaking starts and one when it stops.
class UtteranceReports {
public:
    // An utterance goes to the engine (one still being spoken is cut off by it);
    // `engineSpeaking` is the engine's state at that moment.
    void said(bool engineSpeaking);
    // The utterance being spoken was cut off.
    void stopped(bool engineSpeaking);
    // A report came: true when it is the end of the utterance being spoken.
    bool reported(bool speaking);

private:
    bool m_current = false; // an utterance is being spoken
    bool m_begun = false;   // and its start has been reported
    // Reports still on their way for utterances that were cut off.
    int m_staleStarts = 0;
    int m_staleEnds = 0;
};

} // namespace tessarin
