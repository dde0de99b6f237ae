#pragma once

#include <QtGlobal>
#include <QString>

namespace tessarin::WebEngineModule {

// The web engine's pages live in a module of their own, opened when a page is first made:
// linked, the engine's libraries cost every start of the application their loading.
struct Entry {
    QFunctionPointer function = nullptr;
    // Why there is none: the module's or the dynamic loader's words.
    QString error;
};

// Before the application object: the engine's switches (WebEngineFlags), and the shared
// graphics contexts the engine asks for, with their context put off until the module is opened
// (WebEngineGraphics).
void prepareApplication();
// Where the application looks for the module: lib/tessarin/tessarin-web.so beside its own
// folder, in the build as in the installed layout.
QString modulePath();
// The module's entry of that name, after making what the engine needs before it is loaded.
// A program that links the pages itself (the tests, the tour) exports their entries, which are
// then taken instead. Main thread.
Entry entry(const char* name);

} // namespace tessarin::WebEngineModule
