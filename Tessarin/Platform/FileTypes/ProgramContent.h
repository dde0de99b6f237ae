#pragma once

#include <QByteArray>
#include <QString>

namespace tessarin {

// Whether opening a file with its default application would run code: an executable, a
// script, a desktop entry, an installer package. Decided by the content types that the file's
// bytes give (Qt's MIME database and GIO's guess, from the content alone), never by its name.
// Blocking file work: call it off the main thread.
namespace ProgramContent {

bool runsCode(const QString& file);
// The same for the first bytes of a file.
bool bytesRunCode(const QByteArray& head);

} // namespace ProgramContent
} // namespace tessarin
