#pragma once

#include "Platform/CallMedia/CallAudioDevices.h"
#include "Platform/CallMedia/CallICECandidate.h"
#include "Platform/CallMedia/CallMediaState.h"
#include "Platform/CallMedia/CallMediaStats.h"
#include "Platform/CallMedia/IceServerConfig.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace tessarin {

// The media side of one call. One engine per call; a closed engine takes no further work.
// Everything runs on the main thread; callbacks arrive there too.
class CallMediaEngine {
public:
    virtual ~CallMediaEngine() = default;

    std::function<void(CallMediaState)> onStateChange;
    std::function<void(const CallMediaStats&)> onStats;
    std::function<void(const CallICECandidate&)> onLocalCandidate;
    std::function<void()> onFailure;

    virtual QCoro::Task<void> prepare(IceServerConfig iceServers) = 0;
    // Offers and answers come back after ICE gathering had up to 2 s.
    virtual QCoro::Task<QString> createOffer() = 0;
    virtual QCoro::Task<QString> acceptOffer(QString offer) = 0;
    virtual QCoro::Task<void> acceptAnswer(QString answer) = 0;
    // Never fails: a refused candidate is logged and skipped.
    virtual QCoro::Task<void> addRemoteCandidates(QList<CallICECandidate> candidates) = 0;
    // Restarts ICE (new credentials) and returns the new offer.
    virtual QCoro::Task<QString> createRestartOffer() = 0;

    // Which audio devices opened; known once prepared (both count as there before).
    virtual CallAudioDevices audioDevices() const { return {}; }

    virtual void updateIceServers(const IceServerConfig& iceServers) = 0;
    // Muted sends silence.
    virtual void setMuted(bool muted) = 0;
    virtual void close() = 0;

protected:
    void clearCallbacks()
    {
        onStateChange = nullptr;
        onStats = nullptr;
        onLocalCandidate = nullptr;
        onFailure = nullptr;
    }
};

} // namespace tessarin
