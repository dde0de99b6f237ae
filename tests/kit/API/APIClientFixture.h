/*
 * Connects an API client to a loopback HTTP server, so that tests can queue answers and inspect
 * what was sent. The fixture points a recording route object at the server and hands it to the
 * client, keeping a plain pointer for the test to steer routing and read failure reports. run()
 * drives a task to its end within ten seconds, while failure() and apiFailure() expect it to throw
 * and return the error.
 */
#pragma once

#include "tests/kit/API/FakeHttpServer.h"
#include "tests/support/RunTask.h"

#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/API/EndpointRoutes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <stdexcept>

// Readable values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QUrl& url, std::ostream* out)
{
    *out << url.toString().toStdString();
}

namespace tessarin::test {

// Routes that always choose the loopback server and remember which endpoints were reported.
class RecordingRoutes final : public EndpointRoutes {
public:
    explicit RecordingRoutes(QUrl base) : base(std::move(base)) {}

    // Cancellation is checked before the failure text, so it wins when both are set. As this is a
    // coroutine, either exception reaches the caller when the task is awaited.
    QCoro::Task<QUrl> select() override
    {
        if (cancelSelection)
            throw OperationCancelled();
        if (!selectionFailure.isEmpty())
            throw std::runtime_error(selectionFailure.toStdString());
        co_return QUrl(base); // a copy: co_return moves from what it is given
    }
    QCoro::Task<void> markFailed(QUrl url) override
    {
        failed.append(url);
        co_return;
    }

    QUrl base;
    QList<QUrl> failed;
    QString selectionFailure;
    bool cancelSelection = false;
};

// A client talking to a fresh loopback server.
class APIClientFixture : public ::testing::Test {
protected:
    APIClientFixture()
    {
        auto recording = std::make_unique<RecordingRoutes>(server.baseURL());
        // Taken before the move, because the client owns the object afterwards. The pointer
        // dangles once client is reset.
        routes = recording.get();
        client = std::make_unique<APIClient>(APIClient::Configuration{server.baseURL(), 20}, std::move(recording));
    }

    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task), std::chrono::seconds(10));
    }

    // Runs a task that must fail with E and returns the error.
    template <typename E, typename T>
    E failure(QCoro::Task<T> task)
    {
        try {
            run(std::move(task));
        } catch (const E& error) {
            return error;
        }
        // Reached when the task succeeds. An exception of another type is not caught here and
        // passes on to the test.
        throw std::logic_error("the task did not fail as expected");
    }

    template <typename T>
    APIClient::APIError apiFailure(QCoro::Task<T> task)
    {
        return failure<APIClient::APIError>(std::move(task));
    }

    void signIn() { client->setToken(QStringLiteral("tok-123")); }

    // Declared before client, so it is ready when the constructor asks for its URL and is
    // destroyed after the client.
    FakeHttpServer server;
    RecordingRoutes* routes = nullptr;
    std::unique_ptr<APIClient> client;
};

// Each of these is 32 hex digits, or 16 bytes, and they differ so that a mixed-up identifier
// shows.
inline const QString kUserHex = QStringLiteral("00112233445566778899aabbccddeeff");
inline const QString kDeviceHex = QStringLiteral("0f0e0d0c0b0a09080706050403020100");
inline const QString kOtherHex = QStringLiteral("ffeeddccbbaa99887766554433221100");

} // namespace tessarin::test
