/*
 * Replaces the translation packs with answers a test sets beforehand and records what was asked.
 * Both lists and the table use the key "source:target", so a prepared pair is found again by a
 * later status call.
 */
#pragma once

#include "Tessarin/Settings/TranslationLanguagePacks.h"

#include <QCoro/QCoroTimer>
#include <QHash>

#include <chrono>
#include <exception>

namespace tessarin::test {

// Translation packs whose answers a test sets; every call waits one turn of the event loop.
class FakeLanguagePacks final : public TranslationLanguagePacks {
public:
    QCoro::Task<QStringList> supportedLanguages() override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return languages;
    }
    QCoro::Task<Status> status(QString source, QString target) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        checked.append(source + u':' + target);
        // A pair without an entry of its own gets the fallback.
        co_return statuses.value(source + u':' + target, fallback);
    }
    QCoro::Task<void> prepare(QString source, QString target) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const QString key = source + u':' + target;
        // Recorded before the error is thrown, so failed attempts are listed too.
        prepared.append(key);
        if (prepareError)
            std::rethrow_exception(prepareError);
        if (installOnPrepare)
            statuses.insert(key, Status::installed);
    }

    QStringList languages;
    QHash<QString, Status> statuses; // by "source:target"
    Status fallback = Status::supported;
    std::exception_ptr prepareError;
    // Turn it off to play a preparation that ends without error yet leaves the status as it was.
    bool installOnPrepare = true;
    QStringList checked;
    QStringList prepared;
};

} // namespace tessarin::test
