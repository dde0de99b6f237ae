#include "Tessarin/Attachments/Preview/Web/PreviewWebSchemes.h"

#include <QtWebEngineCore/QWebEngineUrlScheme>

namespace tessarin::PreviewWebSchemes {

void registerSchemes()
{
    // Local schemes: nothing on the web can link to them. The page may read the document across
    // the two schemes; the document scheme is never a page of its own.
    QWebEngineUrlScheme page(app.toLatin1());
    page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    page.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme
                  | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(page);
    QWebEngineUrlScheme document(file.toLatin1());
    document.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    document.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme
                      | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(document);
}

void prepareApplication()
{
    registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace tessarin::PreviewWebSchemes
