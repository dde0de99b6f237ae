#pragma once

#include <QStringList>

#include <optional>

namespace tessarin {

// What a command line asks of the program before its window starts: --help and --version are
// answered, and an option it does not know is refused, as a Linux program does. Needs no
// application object, display or keychain, so those answers start nothing.
struct CommandLineAnswer {
    int exitCode = 0;
    QString output; // for standard output on success, standard error otherwise
};

// Nothing when the window should start; otherwise what to print and the exit code.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments);

} // namespace tessarin
