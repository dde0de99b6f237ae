#pragma once

// The web engine's OpenGL context, made when a page first needs it instead of at start-up.
// Under Qt::AA_ShareOpenGLContexts, which the engine asks for, Qt creates a context shared by all
// pages while the application object is built: about 100 ms and 55 MB of graphics libraries
// before the first window, which no first screen needs.

namespace tessarin::WebEngineGraphics {

// Before the application object: puts a stand-in where the engine looks for the shared context
// while the object is built, so that neither the engine nor Qt makes one then.
void deferSharedContext();
// Before the web module is opened, whose libraries look for it as they load, and before the
// first profile, page or view: makes the shared context unless one exists.
void ensureSharedContext();

} // namespace tessarin::WebEngineGraphics
