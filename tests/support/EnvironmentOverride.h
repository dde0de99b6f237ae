/*
 * Changes environment variables for the lifetime of one object: each change first records what the
 * variable held, and the destructor replays that record.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>

namespace tessarin::test {

// Sets process environment variables and puts the earlier values back when it goes.
class EnvironmentOverride {
public:
    EnvironmentOverride() = default;
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    ~EnvironmentOverride()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    void set(const QByteArray& name, const QString& value)
    {
        save(name);
        qputenv(name.constData(), value.toUtf8());
    }
    void unset(const QByteArray& name)
    {
        save(name);
        qunsetenv(name.constData());
    }

private:
    void save(const QByteArray& name)
    {
        // Only the first change to a name is recorded: with A=1, set to 2 and then to 3, the
        // destructor writes back 1. A variable that was absent is kept as nullopt, so it is
        // removed again and not left behind empty.
        if (!m_saved.count(name))
            m_saved[name] = qEnvironmentVariableIsSet(name.constData())
                ? std::optional<QByteArray>(qgetenv(name.constData()))
                : std::nullopt;
    }

    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace tessarin::test
