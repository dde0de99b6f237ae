#include "Tessarin/Web/PreviewWebSchemes.h"

#include <QtWebEngineCore/QWebEngineUrlScheme>

namespace tessarin::PreviewWebSchemes {

void registerSchemes()
{
    if (!QWebEngineUrlScheme::schemeByName(app.toLatin1()).name().isEmpty())
        return;
    // Neither scheme is local: a local scheme may read file: URLs and every other local scheme,
    // and the page's policy would then be all that keeps a document's script off the user's
    // files. The page reads the document across the two schemes through CORS; the document
    // scheme is never a page of its own.
    QWebEngineUrlScheme page(app.toLatin1());
    page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    page.setFlags({});
    QWebEngineUrlScheme::registerScheme(page);
    QWebEngineUrlScheme document(file.toLatin1());
    document.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    document.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(document);
}

} // namespace tessarin::PreviewWebSchemes
