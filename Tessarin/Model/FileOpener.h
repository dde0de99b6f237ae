#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

namespace tessarin {

// Opens a local file with the desktop's default viewer, or with the desktop application whose
// identifier is given (AttachmentFileOpening).
class FileOpener {
public:
    // The system refused to open the file; `localizedDescription` is shown to the user.
    class OpenError : public std::exception {
    public:
        explicit OpenError(QString localizedDescription)
            : m_description(std::move(localizedDescription)), m_utf8(m_description.toUtf8())
        {
        }
        QString localizedDescription() const { return m_description; }
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        QString m_description;
        QByteArray m_utf8;
    };

    virtual ~FileOpener() = default;
    virtual QCoro::Task<void> open(QString path, QString application = {}) = 0;
    // Removes the copies that earlier opens handed to other applications (sign-out, clearing the
    // history, quitting): no plaintext of the account stays behind in scratch folders.
    virtual void removeCopies() {}
};

} // namespace tessarin
