#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tessarin {

// The desktop's applications for a type of file, and opening a file with one of them. Types are
// MIME types, taken from a file's name. Main thread.
class FileApplications {
public:
    struct Application {
        QString id; // the desktop's own identifier, e.g. "org.gnome.Evince.desktop"
        QString name; // as the desktop shows it
        QIcon icon; // null when the desktop gives none
    };

    virtual ~FileApplications() = default;
    virtual QString typeOf(const QString& fileName) const = 0;
    // The application the desktop opens files of `type` with, if any.
    virtual std::optional<Application> defaultApplication(const QString& type) const = 0;
    // Every application that can open files of `type`, in the desktop's order.
    virtual QList<Application> applications(const QString& type) const = 0;
    // Opens `file` with the application `id`, which must be one of those for the file's type;
    // the reason when that cannot be done.
    virtual std::optional<QString> open(const QString& file, const QString& id) const = 0;

    // The desktop's lists, read through GIO.
    static std::shared_ptr<FileApplications> system();
};

} // namespace tessarin
