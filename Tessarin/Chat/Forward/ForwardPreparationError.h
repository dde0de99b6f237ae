#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// Why a forward stopped: an attachment without a local copy, or a part that could not be sent.
class ForwardPreparationError : public std::exception {
public:
    enum class Kind { attachmentUnavailable, sendFailed };

    explicit ForwardPreparationError(Kind kind);
    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QByteArray m_utf8;
};

} // namespace tessarin
