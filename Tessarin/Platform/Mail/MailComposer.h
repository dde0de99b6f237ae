#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessarin::MailComposer {

// How the mail program is reached; the system's in the application, a fake in tests.
struct Environment {
    // xdg-email; empty when the desktop has none.
    QString program;
    // Starts the program detached; false when it does not start.
    std::function<bool(const QString& program, const QStringList& arguments)> launch;
    // A new private folder (0700) for one mail's text file; none when it cannot be made.
    std::function<std::optional<QString>()> makeFolder;
};

// xdg-email from the PATH, started with QProcess::startDetached.
Environment systemEnvironment(std::function<std::optional<QString>()> makeFolder);

enum class Outcome {
    opened,
    // xdg-email is missing or does not start, or the body's file cannot be written.
    unavailable,
    // The files' paths alone are more than xdg-email's mailto URL can carry.
    tooManyFiles,
};

// Opens a new e-mail in the desktop's mail program with `body` and the files attached, through
// xdg-email with each value as its own argument. A body that xdg-email's mailto URL cannot carry
// (too long once encoded, or holding a character its shell or the command line alters) goes as
// the UTF-8 file `bodyFileName` (0600, in a folder of `makeFolder`), attached before the files.
// Nothing is started unless the mail can be carried whole.
Outcome compose(const Environment& environment, const QString& body, const QString& bodyFileName,
                const QStringList& attachments);

// The bytes of the mailto URL xdg-email builds from these values, at most.
qsizetype mailtoLength(const QString& body, const QStringList& attachments);
// The longest mailto URL handed on: a single argument may hold 128 KiB on Linux, and the mailer's
// own wrapping of it needs room.
inline constexpr qsizetype mailtoLimit = 96 * 1024;

} // namespace tessarin::MailComposer
