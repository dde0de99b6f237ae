/*
 * Hands a new mail to xdg-email as an argument list, choosing between passing the body inline and
 * attaching it as a file. compose() makes that choice with passesUnaltered() and mailtoLength(),
 * checks the attachments against the same limit, and only then launches. The Environment supplies
 * the program, the launcher and the folder for the body file.
 */
#include "Tessarin/Platform/Mail/MailComposer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tessarin::MailComposer {

namespace {

// xdg-email percent-encodes every byte but these, and a line break as "%0D%0A".
qsizetype encodedLength(const QString& value)
{
    // Counted per UTF-8 byte: "a b" and a line break give 1 + 3 + 1 + 6 = 11, and a two-byte
    // letter such as "é" gives 6.
    qsizetype length = 0;
    for (const char byte : value.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '\n')
            length += 6;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '.'
                 || c == '-' || c == '\\' || c == '/')
            length += 1;
        else
            length += 3;
    }
    return length;
}

// The script hands each value through its shell's echo, which reads backslashes as escapes ("\c"
// ends the text there), and a command line ends a value at its first NUL.
bool passesUnaltered(const QString& value)
{
    return !value.contains(QLatin1Char('\\')) && !value.contains(QChar(0));
}

std::optional<QString> writeBodyFile(const Environment& environment, const QString& body, const QString& name)
{
    const std::optional<QString> folder = environment.makeFolder ? environment.makeFolder() : std::nullopt;
    if (!folder)
        return std::nullopt;
    QFile file(QDir(*folder).filePath(name));
    const QByteArray bytes = body.toUtf8();
    // NewOnly refuses a file that already exists, and flush() brings write errors out here, while
    // the folder can still be removed and the failure reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        QDir(*folder).removeRecursively();
        return std::nullopt;
    }
    return file.fileName();
}

} // namespace

Environment systemEnvironment(std::function<std::optional<QString>()> makeFolder)
{
    return {QStandardPaths::findExecutable(QStringLiteral("xdg-email")),
            [](const QString& program, const QStringList& arguments) {
                return QProcess::startDetached(program, arguments);
            },
            std::move(makeFolder)};
}

qsizetype mailtoLength(const QString& body, const QStringList& attachments)
{
    // A body "a b" without files gives 8 + 6 + 5 = 19. The separator is counted for each value,
    // the last included.
    qsizetype length = qsizetype(sizeof("mailto:?") - 1);
    if (!body.isEmpty())
        length += qsizetype(sizeof("body=&") - 1) + encodedLength(body);
    for (const QString& file : attachments)
        length += qsizetype(sizeof("attach=&") - 1) + encodedLength(file);
    return length;
}

Outcome compose(const Environment& environment, const QString& body, const QString& bodyFileName,
                const QStringList& attachments)
{
    if (environment.program.isEmpty() || !environment.launch)
        return Outcome::unavailable;
    QStringList arguments{QStringLiteral("--utf8")};
    QStringList files = attachments;
    std::optional<QString> bodyFile;
    // Attachments too long by themselves also take the else branch; the later check of `files`
    // then refuses them, and the body file is removed again.
    if (passesUnaltered(body) && mailtoLength(body, attachments) <= mailtoLimit) {
        if (!body.isEmpty())
            arguments << QStringLiteral("--body") << body;
    } else {
        bodyFile = writeBodyFile(environment, body, bodyFileName);
        if (!bodyFile)
            return Outcome::unavailable;
        files.prepend(*bodyFile);
    }
    // Started with more, xdg-email would fail after it started, and the mail would seem sent.
    const bool fits = mailtoLength(QString(), files) <= mailtoLimit;
    for (const QString& file : files)
        arguments << QStringLiteral("--attach") << file;
    // Nothing is launched when the paths do not fit.
    const bool opened = fits && environment.launch(environment.program, arguments);
    if (opened)
        return Outcome::opened;
    // Only after a failure: once launched, the detached program still has to read the body file,
    // so its folder stays.
    if (bodyFile)
        QDir(QFileInfo(*bodyFile).path()).removeRecursively();
    return fits ? Outcome::unavailable : Outcome::tooManyFiles;
}

} // namespace tessarin::MailComposer
