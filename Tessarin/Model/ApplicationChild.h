#pragma once

#include <QCoreApplication>
#include <QPointer>

namespace tessarin {

template <typename T>
QPointer<T>& applicationChildInstance()
{
    static QPointer<T> instance;
    return instance;
}

template <typename T>
void endApplicationChild()
{
    delete applicationChildInstance<T>().data();
}

// The application's one T, made on first use as a child of the application object. It ends
// first thing in the application's destructor, its work waited for while Qt is still whole:
// the destructor deletes Qt's global thread pool, which Qt's image scaling and conversion use
// from our decoding threads too, before it deletes the application's children. The last made
// ends first, so one made while making another outlives it. Main thread.
template <typename T>
T& applicationChild()
{
    QPointer<T>& instance = applicationChildInstance<T>();
    if (!instance) {
        instance = new T(QCoreApplication::instance());
        qAddPostRoutine(&endApplicationChild<T>);
    }
    return *instance;
}

} // namespace tessarin
