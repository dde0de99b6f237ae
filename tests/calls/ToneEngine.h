#pragma once

#include "Platform/CallMedia/WebRTCCallEngine.h"
#include "Tessarin/Calls/CallDefaults.h"

#include <QHostAddress>

#include <functional>
#include <memory>

namespace tessarin::test {

// A real engine on 127.0.0.1 that sends a sine tone and hands what it decodes to `decoded`.
inline std::shared_ptr<WebRTCCallEngine> toneEngine(int frequency, std::function<void(const QByteArray&)> decoded)
{
    WebRTCCallEngine::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1").arg(frequency);
    options.audioSink = QStringLiteral("fakesink sync=false");
    options.localAddresses = {QHostAddress(QHostAddress::LocalHost)};
    auto engine = std::make_shared<WebRTCCallEngine>(options);
    engine->onDecodedAudioForTests = std::move(decoded);
    return engine;
}

// A model's call coordinator on such engines, without sounds: what it decodes is counted in `decoded`.
inline std::function<CallCoordinator::Dependencies(std::shared_ptr<CallSignalChannel>)> toneCalls(int frequency,
                                                                                                    qint64* decoded)
{
    return [frequency, decoded](std::shared_ptr<CallSignalChannel> channel) {
        CallCoordinator::Dependencies dependencies = productionCallDependencies(std::move(channel));
        dependencies.soundOutput = nullptr;
        dependencies.engineFactory = [frequency, decoded] {
            return toneEngine(frequency, [decoded](const QByteArray& pcm) { *decoded += pcm.size(); });
        };
        return dependencies;
    };
}

} // namespace tessarin::test
