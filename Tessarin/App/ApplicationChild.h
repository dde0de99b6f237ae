#pragma once

#include <QCoreApplication>
#include <QPointer>

namespace tessarin {

// The application's one T, made on first use as a child of the application object: it ends with
// the application, its work waited for while Qt is still up, not after it among the process's
// static objects. Main thread.
template <typename T>
T& applicationChild()
{
    static QPointer<T> instance;
    if (!instance)
        instance = new T(QCoreApplication::instance());
    return *instance;
}

} // namespace tessarin
