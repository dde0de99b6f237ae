#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <exception>

namespace tessarin {

// The image and video viewers' own failures; the description is the text the user sees.
class MediaViewerFailure : public std::exception {
    Q_DECLARE_TR_FUNCTIONS(MediaViewerFailure)
public:
    enum class Kind { unavailable, invalidImage, tooLarge, encoding, sourceOverwrite, photosDenied, photosNotConfigured };

    explicit MediaViewerFailure(Kind kind);
    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QByteArray m_utf8;
};

// A file could not be read, copied or written; the description says why.
class MediaViewerFileError : public std::exception {
public:
    explicit MediaViewerFileError(QString description)
        : m_description(std::move(description)), m_utf8(m_description.toUtf8())
    {
    }
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// The text a viewer shows for a failed load or action.
QString mediaViewerFailureText(const std::exception_ptr& failure);

} // namespace tessarin
