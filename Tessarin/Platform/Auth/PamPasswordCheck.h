#pragma once

#include <QByteArray>
#include <QString>

namespace tessarin {

// Checks a desktop user's password through PAM. Blocking: call it off the main thread.
class PamPasswordCheck {
public:
    enum class Outcome { accepted, wrongPassword, accountUnusable, unavailable };

    // The caller wipes the password afterwards.
    static Outcome check(const QString& service, const QString& user, const QByteArray& password);
    // The name of the user running this process; empty when the system does not know it.
    static QString currentUser();
};

} // namespace tessarin
