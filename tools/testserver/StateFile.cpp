/*
 * Loads and replaces the saved server state as one JSON document. Both directions first make sure
 * the folder exists and is private, and every failure is thrown as std::runtime_error. Only a
 * missing file counts as a normal first start; a damaged one is an error, so it isn't mistaken for
 * empty state.
 */
#include "tools/testserver/StateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <stdexcept>

namespace tessarin::testserver {

namespace {
constexpr auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

QString StateFile::path() const
{
    return QDir(m_folder).filePath(QStringLiteral("server-state.json"));
}

void StateFile::ensureFolder() const
{
    const QFileInfo info(m_folder);
    // Tested first, because exists() and setPermissions() follow a link and would act on its
    // target.
    if (info.isSymLink())
        throw std::runtime_error("state folder is a symbolic link");
    if (!info.exists() && !QDir().mkpath(m_folder))
        throw std::runtime_error("cannot create the state folder");
    // Applied on every call, so a folder that already existed with wider permissions is narrowed
    // as well.
    if (!QFile::setPermissions(m_folder, privateFolder))
        throw std::runtime_error("cannot make the state folder private");
}

std::optional<QJsonObject> StateFile::read() const
{
    ensureFolder();
    QFile file(path());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the state file");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("the state file does not parse");
    return document.object();
}

void StateFile::write(const QJsonObject& state) const
{
    ensureFolder();
    QSaveFile file(path());
    // Permissions are narrowed before any state is written, so the contents are never in a
    // wider-open file.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(privateFile))
        throw std::runtime_error("cannot write the state file");
    // The result needs no check here: QSaveFile remembers a failed write and commit() then returns
    // false, leaving the old file in place.
    file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
    if (!file.commit())
        throw std::runtime_error("cannot write the state file");
}

} // namespace tessarin::testserver
