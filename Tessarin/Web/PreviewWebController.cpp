/*
 * Runs the document preview: a bundled HTML page that fetches the document through the file scheme
 * handler and reports back over a web channel. load() starts a new generation, hands the file to
 * the handler and opens the page at a URL carrying that generation; handleMessage() turns the
 * page's JSON messages into state, page numbers and print steps. m_currentPageURL ties messages
 * and load failures to the newest load. Printing is a dialogue with the page, tracked by
 * m_printing from idle through preparing to printing and back.
 */
#include "Tessarin/Web/PreviewWebController.h"

#include "Tessarin/Web/PreviewSchemeHandlers.h"
#include "Tessarin/Web/PreviewWebPage.h"
#include "Tessarin/Web/PreviewWebSchemes.h"
#include "Tessarin/Web/SealedWebProfile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineWidgets/QWebEngineView>

namespace tessarin {

namespace {
Q_LOGGING_CATEGORY(previewPageLog, "com.vemlo.tessarin.preview")

QString encoded(const QString& value)
{
    // Escapes "&" and "=" too, so a name like "a&b.pdf" stays one query value as "a%26b.pdf".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

PreviewWebController::PreviewWebController(Chrome chrome, QObject* parent)
    : QObject(parent), m_profile(makeSealedWebProfile()), m_chrome(chrome)
{
    m_appHandler = new PreviewAppSchemeHandler(QStringLiteral(":/PreviewWeb"), this);
    m_fileHandler = new PreviewFileSchemeHandler(this);
    m_profile->installUrlSchemeHandler(PreviewWebSchemes::app.toLatin1(), m_appHandler);
    m_profile->installUrlSchemeHandler(PreviewWebSchemes::file.toLatin1(), m_fileHandler);
    m_webPage = new PreviewWebPage(m_profile.get(), nullptr);
    sealWebSettings(m_webPage->settings());
    // Opaque: with a transparent colour nothing of the page reaches the screen of a real window.
    setAppearance(false, QColor(245, 245, 245));
    m_bridge = new PreviewWebBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("qelvPreview"), m_bridge);
    m_webPage->setWebChannel(m_channel);
    connect(m_bridge, &PreviewWebBridge::message, this, [this](const QString& body) {
        // Only the page last loaded is heard; frames other than the main one cannot navigate.
        if (m_webPage->url() == m_currentPageURL)
            handleMessage(body);
    });
    connect(m_webPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // A failure of a page that has since been replaced has another URL and must not spoil the
        // new state.
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.url() == m_currentPageURL)
            setState(DocumentPreviewState::failed(QStringLiteral("load")));
    });
    connect(m_webPage, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                // A renderer that cannot start (its sandbox refused) ends here too, twice, then fails.
                qCWarning(previewPageLog) << "document page renderer ended, status" << int(status) << "exit code" << exitCode;
                contentProcessTerminated();
            });
}

PreviewWebController::~PreviewWebController()
{
    // The view and the page go before the profile, and nothing they say on the way reaches us.
    m_webPage->disconnect(this);
    m_bridge->disconnect(this);
    delete m_view.data();
    delete m_webPage;
}

QWidget* PreviewWebController::view(QWidget* parent)
{
    // True on first use and again if an earlier parent destroyed the view; the page has no parent
    // and survives that. The parent argument matters only when a view is made.
    if (!m_view) {
        m_view = new QWebEngineView(parent);
        m_view->setPage(m_webPage);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setAcceptDrops(false);
    }
    return m_view;
}

void PreviewWebController::setAppearance(bool dark, const QColor& background)
{
    if (m_appearance == std::pair(dark, background))
        return;
    m_appearance = std::pair(dark, background);
    // An invalid or translucent colour leaves the page's earlier background in place.
    if (background.isValid() && background.alpha() == 255)
        m_webPage->setBackgroundColor(background);
    // The page's own scripts never see this world; the page's styles read the attribute.
    const QString apply = QStringLiteral("document.documentElement.dataset.appearance = \"%1\";")
                              .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QWebEngineScript script;
    script.setName(QStringLiteral("qelvAppearance"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setSourceCode(apply);
    // The script collection allows several scripts of one name, so without this an old appearance
    // would still be applied on each load.
    for (const QWebEngineScript& old : m_webPage->scripts().find(script.name()))
        m_webPage->scripts().remove(old);
    m_webPage->scripts().insert(script);
    // The inserted script takes effect from the next load; this call updates the document already
    // shown.
    m_webPage->runJavaScript(apply, QWebEngineScript::ApplicationWorld);
}

QUrl PreviewWebController::documentURL(const QString& fileName, qint64 generation)
{
    QUrl url;
    url.setScheme(PreviewWebSchemes::file);
    url.setHost(PreviewWebSchemes::host);
    // DecodedMode takes the name literally: a file called "a%20b.pdf" keeps its percent sign
    // instead of being read as "a b.pdf".
    url.setPath(QLatin1Char('/') + fileName, QUrl::DecodedMode);
    url.setQuery(QStringLiteral("v=") + QString::number(generation));
    return url;
}

QUrl PreviewWebController::pageURL(const QString& fileName, qint64 generation, Chrome chrome)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    QUrl url;
    url.setScheme(PreviewWebSchemes::app);
    url.setHost(PreviewWebSchemes::host);
    url.setPath(QStringLiteral("/preview.html"));
    const QUrl document = documentURL(fileName, generation);
    // The document's URL is itself a query value and so is encoded a second time. For
    // "report.pdf", generation 3 and the desktop chrome the query is
    // "src=qelv-file%3A%2F%2Flocal%2Freport.pdf%3Fv%3D3&name=report.pdf&ext=pdf&chrome=desktop".
    url.setQuery(QStringLiteral("src=") + encoded(document.isValid() ? document.toString(QUrl::FullyEncoded) : QString())
                 + QStringLiteral("&name=") + encoded(fileName) + QStringLiteral("&ext=") + encoded(extension)
                 + QStringLiteral("&chrome=")
                 + (chrome == Chrome::mobile ? QStringLiteral("mobile") : QStringLiteral("desktop")));
    return url;
}

void PreviewWebController::setState(DocumentPreviewState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

void PreviewWebController::load(const QUrl& fileURL, const QString& fileName)
{
    // Gives even the same file a new page URL, which sets its messages apart from those of the
    // load before.
    ++m_generation;
    m_fileURL = fileURL;
    m_fileName = fileName;
    setState(DocumentPreviewState::loading());
    m_page.reset();
    emit pageChanged();
    m_processReloaded = false;
    // Cleared before Stop, so that what the old page still reports matches nothing.
    m_currentPageURL.clear();
    m_webPage->triggerAction(QWebEnginePage::Stop);
    // Must come before the page loads: the handler refuses a document request whose generation is
    // not its own.
    m_fileHandler->update(m_fileURL, m_generation);
    loadIfReady();
}

void PreviewWebController::loadIfReady()
{
    if (!m_fileURL)
        return;
    // A print still waiting for the page to draw its document is given up with that page.
    if (m_printing == Printing::preparing) {
        // The connection waits for a print that will not start; left in place, it would fire on
        // the next one as well.
        disconnect(m_printConnection);
        m_printing = Printing::idle;
        m_printer.reset();
        emit printFinished(false);
    }
    if (!QFileInfo(QStringLiteral(":/PreviewWeb/preview.html")).exists()) {
        setState(DocumentPreviewState::failed(QStringLiteral("load")));
        return;
    }
    const QUrl url = pageURL(m_fileName, m_generation, m_chrome);
    if (!url.isValid()) {
        setState(DocumentPreviewState::failed(QStringLiteral("load")));
        return;
    }
    // Set before load(), since messages and failures are matched against it.
    m_currentPageURL = url;
    m_webPage->setPageURL(url);
    m_webPage->load(url);
}

void PreviewWebController::handleMessage(const QString& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    // Malformed JSON, a non-object and a missing or non-string type are dropped without a change
    // of state.
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    if (!message.value(QLatin1String("type")).isString())
        return;
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("ready")) {
        setState(DocumentPreviewState::ready());
    } else if (type == QLatin1String("error")) {
        // Any other reason, or none, is reported as corrupt.
        const bool unsupported = message.value(QLatin1String("reason")) == QJsonValue(QStringLiteral("unsupported"));
        setState(DocumentPreviewState::failed(unsupported ? QStringLiteral("unsupported") : QStringLiteral("corrupt")));
    } else if (type == QLatin1String("printReady")) {
        // Counts only as the answer to preparePrint; one that arrives after the print was given up
        // finds m_printing idle.
        if (m_printing != Printing::preparing || !m_view || !m_printer)
            return;
        m_printing = Printing::printing;
        // Returns before printing is done; the end arrives through the printFinished connection
        // made in printTo().
        m_view->print(m_printer.get());
    } else if (type == QLatin1String("page")) {
        const QJsonValue current = message.value(QLatin1String("current")), total = message.value(QLatin1String("total"));
        // toInteger() yields 0 for a number with a fraction, so 2.5 fails the comparison while 2.0
        // passes.
        const auto isInteger = [](const QJsonValue& v) { return v.isDouble() && v.toDouble() == double(v.toInteger()); };
        if (!isInteger(current) || !isInteger(total))
            return;
        m_page = std::pair(current.toInteger(), total.toInteger());
        emit pageChanged();
    }
}

void PreviewWebController::contentProcessTerminated()
{
    if (!m_fileURL || m_currentPageURL.isEmpty())
        return;
    // One reload per load() call: the first crash loads the page again under the same generation,
    // a second one ends in failure. Without the flag a document that always crashes the renderer
    // would reload forever.
    if (m_processReloaded) {
        setState(DocumentPreviewState::failed(QStringLiteral("load")));
        return;
    }
    m_processReloaded = true;
    setState(DocumentPreviewState::loading());
    m_page.reset();
    emit pageChanged();
    loadIfReady();
}

void PreviewWebController::perform(const QString& command)
{
    if (command == QLatin1String("find") || command == QLatin1String("copy")) {
        // The command is one of two fixed words here, so it needs no escaping inside the script.
        m_webPage->runJavaScript(QStringLiteral("window.qelvPreview.command({type: \"%1\"})").arg(command));
        return;
    }
    if (command != QLatin1String("print") || !m_view || m_printing != Printing::idle)
        return;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), m_view->window());
    // exec() runs its own event loop, so the view or the print state can change while the dialog
    // is open; printTo() therefore checks both again.
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(std::move(printer));
}

void PreviewWebController::printTo(std::unique_ptr<QPrinter> printer)
{
    // The printer must live until the page has been printed.
    if (!m_view || m_printing != Printing::idle)
        return;
    // The rest happens in turns: the page gets preparePrint, answers printReady, handleMessage()
    // starts the print, and the end sends printDone. A call refused above destroys its printer and
    // emits nothing.
    m_printer = std::move(printer);
    m_printing = Printing::preparing;
    // Kept in m_printConnection so that loadIfReady() can cut it, and single-shot so that each
    // print is reported once.
    m_printConnection = connect(m_view, &QWebEngineView::printFinished, this, [this](bool success) {
        m_printing = Printing::idle;
        m_webPage->runJavaScript(QStringLiteral("window.qelvPreview.command({type: \"printDone\"})"));
        emit printFinished(success);
    }, Qt::SingleShotConnection);
    // Sent last, so that the page's answer finds the printer stored and m_printing at preparing.
    m_webPage->runJavaScript(QStringLiteral("window.qelvPreview.command({type: \"preparePrint\"})"));
}

} // namespace tessarin

// The module's entry (WebDocumentPage.h).
extern "C" Q_DECL_EXPORT tessarin::WebDocumentPage* tessarin_make_document_page(const tessarin::WebDocumentPage::Listener& listener)
{
    // Made without a parent, so the caller must delete it. The listener's callbacks use the page
    // as context and end with it.
    auto* page = new tessarin::PreviewWebController;
    QObject::connect(page, &tessarin::PreviewWebController::stateChanged, page, listener.stateChanged);
    QObject::connect(page, &tessarin::PreviewWebController::pageChanged, page, listener.pageChanged);
    return page;
}
