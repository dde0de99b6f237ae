/*
 * Keeps instances of the program apart by name: an optional name from the environment extends
 * settings keys, while folder names take their suffix from AppModel.
 */
#include "Tessarin/Preferences/InstanceLocation.h"

#include "Tessarin/Model/AppModel.h"

#include <QDir>

namespace tessarin {

std::optional<QString> instanceName()
{
    if (!qEnvironmentVariableIsSet("TESSARIN_INSTANCE"))
        return std::nullopt;
    return qEnvironmentVariable("TESSARIN_INSTANCE");
}

namespace InstanceLocation {

QString defaultsKey(const QString& key, const std::optional<QString>& instance)
{
    // Key "a" with an empty name gives "a.", which differs from the bare "a" of no name.
    return instance ? key + QLatin1Char('.') + *instance : key;
}

QString folder(QStandardPaths::StandardLocation location)
{
    return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Tessarin") + AppModel::instanceSuffix());
}

} // namespace InstanceLocation
} // namespace tessarin
