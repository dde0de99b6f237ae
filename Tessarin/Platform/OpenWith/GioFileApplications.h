#pragma once

#include "Tessarin/Platform/OpenWith/FileApplications.h"

namespace tessarin {

// FileApplications over GIO's application lists (the desktop entries and mimeapps.list of the
// XDG data and config folders). GIO reads the folders once and then follows their changes.
class GioFileApplications final : public FileApplications {
public:
    QString typeOf(const QString& fileName) const override;
    std::optional<Application> defaultApplication(const QString& type) const override;
    QList<Application> applications(const QString& type) const override;
    std::optional<QString> open(const QString& file, const QString& id) const override;
};

} // namespace tessarin
