/*
 * Runs voice transcription behind a permission check and a shared result cache. The recogniser is
 * a bundle of three functions passed in by the caller, so the flow does not depend on which one is
 * used.
 */
#include "Tessarin/Platform/Speech/SpeechRecognition.h"

#include "Tessarin/Platform/Speech/VoiceTranscriptionError.h"
#include "Tessarin/Platform/Translation/LocalTextResultCache.h"

#include <QCoro/QCoroTimer>

namespace tessarin {

SpeechRecognition SpeechRecognition::system()
{
    SpeechRecognition recognition;
    recognition.authorizationStatus = [] { return Authorization::authorized; };
    recognition.requestAuthorization = []() -> QCoro::Task<bool> { co_return true; };
    recognition.recognize = [](QString, QString) -> QCoro::Task<QString> {
        // Suspends first, so the failure reaches the caller from the event loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        throw VoiceTranscriptionError(VoiceTranscriptionError::Kind::unavailable);
    };
    return recognition;
}

QCoro::Task<bool> authorizeSpeechRecognition(SpeechRecognition recognition)
{
    // Only an undetermined status goes on to the request; a settled one is answered without
    // asking.
    switch (recognition.authorizationStatus()) {
    case SpeechRecognition::Authorization::authorized:
        co_return true;
    case SpeechRecognition::Authorization::denied:
    case SpeechRecognition::Authorization::restricted:
        co_return false;
    case SpeechRecognition::Authorization::notDetermined:
        break;
    }
    QCoro::Task<bool> asking = recognition.requestAuthorization();
    const bool granted = co_await std::move(asking);
    co_return granted;
}

QString transcriptCacheKey(const QString& language, const QString& path)
{
    // The language is part of the key, so one clip can have a transcript for each.
    return QStringLiteral("speech:") + language + QLatin1Char(':') + path;
}

// Does not ask for permission: an undetermined status is refused too, so
// authorizeSpeechRecognition() has to come first. Parameters are taken by value because they must
// survive the suspensions.
QCoro::Task<QString> transcribeVoiceClip(QString path, QString language, SpeechRecognition recognition)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Permission comes before the cache: a withdrawn permission hides cached transcripts too.
    if (recognition.authorizationStatus() != SpeechRecognition::Authorization::authorized)
        throw VoiceTranscriptionError(VoiceTranscriptionError::Kind::permissionDenied);
    const QString key = transcriptCacheKey(language, path);
    if (const std::optional<QString> cached = LocalTextResultCache::shared().value(key))
        co_return *cached;
    QCoro::Task<QString> recognizing = recognition.recognize(path, language);
    const QString text = co_await std::move(recognizing);
    // Reached only on success; an exception from the recogniser skips it, so a failure is not
    // cached and a later call tries again.
    LocalTextResultCache::shared().store(text, key);
    co_return text;
}

} // namespace tessarin
