#pragma once

#include <QStandardPaths>
#include <QString>

#include <optional>

namespace tessarin {

// The value of TESSARIN_INSTANCE; an empty value is a value, an unset variable is none.
std::optional<QString> instanceName();

// Where one instance of the program keeps what another instance on the machine must not see.
// The first instance (no TESSARIN_INSTANCE) keeps the bare names.
namespace InstanceLocation {

// A user-defaults key of the instance: `key`, plus "." and the instance name when one is given
// (an empty name too), as the preferences keys are formed.
QString defaultsKey(const QString& key, const std::optional<QString>& instance = instanceName());

// The instance's folder in one of the user's standard locations: "Tessarin" plus the instance
// suffix, as the data folder is named.
QString folder(QStandardPaths::StandardLocation location);

} // namespace InstanceLocation
} // namespace tessarin
