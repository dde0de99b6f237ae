#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QDBusConnection;

namespace tessarin {

// Local reminder notifications: a request fires once, at the start of its minute, as a desktop
// notification that carries its conversation. Reminders live in this process only.
class ReminderCenter {
public:
    struct Request {
        QString identifier;
        QString title;
        QString body;
        // The conversation the notification leads back to, as 32 lower-case hex characters.
        QString conversationID;
        // Year, month, day, hour and minute in local time; seconds are not part of it.
        QDateTime minute;
    };

    class AddError : public std::exception {
    public:
        explicit AddError(QString description) : m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}
        QString description() const { return m_description; }
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        QString m_description;
        QByteArray m_utf8;
    };

    virtual ~ReminderCenter() = default;
    // True when notifications can be shown.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Schedules the request; throws AddError when it cannot.
    virtual QCoro::Task<void> add(Request request) = 0;
    // Cancels every request that has not fired yet and takes the delivered ones off the screen.
    virtual void removeAll() = 0;
    // Schedules a request kept from an earlier run; one whose minute passed meanwhile shows now.
    virtual void restore(Request request) { (void)request; }
    // Called with a request's identifier once it was shown.
    virtual void setOnDelivered(std::function<void(const QString& identifier)> handler) { (void)handler; }

    // Freedesktop notifications over the session bus, fired by an in-process wall-clock timer.
    // Clicking a delivered reminder hands its conversation to `open`.
    static std::shared_ptr<ReminderCenter> desktop(std::function<void(const QString& conversationID)> open);
    // The same on `bus`, with `now` as the wall clock.
    static std::shared_ptr<ReminderCenter> desktop(std::function<void(const QString& conversationID)> open,
                                                   const QDBusConnection& bus, std::function<QDateTime()> now);
};

} // namespace tessarin
