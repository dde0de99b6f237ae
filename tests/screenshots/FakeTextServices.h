#pragma once

#include "Tessarin/Platform/TextRecognition/TextRecognizer.h"
#include "Tessarin/Platform/Translation/TranslationService.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QList>
#include <QPromise>

#include <memory>
#include <stdexcept>

namespace tessarin::test {

// A recogniser whose recognitions finish when the test says so.
class FakeTextRecognizer final : public TextRecognizer {
public:
    QFuture<Result> recognize(QImage) override
    {
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        pending.append(promise);
        return promise->future();
    }
    // Finishes the oldest recognition still waiting.
    void finish(Result result)
    {
        const std::shared_ptr<QPromise<Result>> promise = pending.takeFirst();
        promise->addResult(std::move(result));
        promise->finish();
    }
    void finishLines(const QStringList& lines) { finish(Result{lines, std::nullopt}); }
    bool oldestCancelled() const { return !pending.isEmpty() && pending.first()->isCanceled(); }

    QList<std::shared_ptr<QPromise<Result>>> pending;
};

// A translation service with a fixed answer whose translations finish when the test says so.
class FakeTextTranslation final : public TranslationService {
public:
    struct Request {
        QString text;
        std::optional<QString> source;
        QString target;
    };

    QCoro::Task<Availability> availability(QString text, QString target) override
    {
        checked.append({text, std::nullopt, target});
        if (detectionFails) {
            // Suspended first: a coroutine that throws before its first suspension is mishandled.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            throw std::runtime_error("language not recognised");
        }
        co_return answer;
    }
    QCoro::Task<QString> translate(QString text, std::optional<QString> source, QString target) override
    {
        requests.append({text, source, target});
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        pending.append(promise);
        QFuture<QString> future = promise->future();
        const QString result = co_await future;
        if (result.isNull())
            throw std::runtime_error("network lost");
        co_return result;
    }
    QCoro::Task<QStringList> supportedLanguages() override { co_return QStringList(); }

    // A null text makes the translation fail.
    void finish(const QString& result)
    {
        const std::shared_ptr<QPromise<QString>> promise = pending.takeFirst();
        promise->addResult(result);
        promise->finish();
    }

    Availability answer = Availability::installed;
    bool detectionFails = false;
    QList<Request> checked;
    QList<Request> requests;
    QList<std::shared_ptr<QPromise<QString>>> pending;
};

} // namespace tessarin::test
