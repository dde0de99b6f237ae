#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// Why a capture produced no picture, with the text shown to the user.
class ScreenshotCaptureFailure : public std::exception {
public:
    // Only `busy` and `capture` come from the capture flow; the others complete the set.
    enum class Kind { busy, permission, launch, capture, missingImage };

    ScreenshotCaptureFailure(Kind kind, QString message);

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    QString errorDescription() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    friend bool operator==(const ScreenshotCaptureFailure& a, const ScreenshotCaptureFailure& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace tessarin
