#pragma once

#include <QLibrary>
#include <QString>

namespace tessarin {

// A shared library opened at run time instead of linked, for what only some screens need:
// every linked library is loaded and bound before the first window. Its functions are taken
// into pointers of their declared types (decltype of the function in its header). It is never
// unloaded: work on another thread may still be using it. Opening it again costs little, as the
// dynamic loader keeps a loaded library.
class OpenedLibrary {
public:
    explicit OpenedLibrary(const QString& file) : m_library(file) { m_complete = m_library.load(); }

    template<typename Function>
    void take(const char* name, Function& function)
    {
        function = m_complete ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
        m_complete = m_complete && function;
    }
    // Loaded, and every function asked for was found.
    bool complete() const { return m_complete; }

private:
    QLibrary m_library;
    bool m_complete = false;
};

} // namespace tessarin
