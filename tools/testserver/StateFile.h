#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tessarin::testserver {

// The saved server state: one JSON file in a private folder (0700, file 0600), replaced
// atomically on every save.
class StateFile {
public:
    explicit StateFile(QString folder) : m_folder(std::move(folder)) {}

    // Nothing when there is no saved state yet; throws std::runtime_error when the folder
    // cannot be made private or the file does not parse.
    std::optional<QJsonObject> read() const;
    void write(const QJsonObject& state) const;

private:
    QString path() const;
    void ensureFolder() const;

    QString m_folder;
};

} // namespace tessarin::testserver
