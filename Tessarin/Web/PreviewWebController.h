#pragma once

#include "Tessarin/Attachments/Preview/Web/WebDocumentPage.h"

#include <QObject>

#include <QPointer>
#include <QUrl>

#include <memory>

class QPrinter;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace tessarin {

class PreviewAppSchemeHandler;
class PreviewFileSchemeHandler;
class PreviewWebBridge;
class PreviewWebPage;

// Shows one local document at a time in our own offline page, sealed off in a profile of its
// own: it reaches no network, stores nothing, cannot navigate away or open windows. The page
// reads the document through "qelv-file" and says over the "qelvPreview" channel when it is
// shown or why it cannot be. Main thread only.
class PreviewWebController : public QObject, public WebDocumentPage {
    Q_OBJECT
public:
    enum class Chrome { desktop, mobile };
    explicit PreviewWebController(Chrome chrome = Chrome::desktop, QObject* parent = nullptr);
    ~PreviewWebController() override;

    DocumentPreviewState state() const override { return m_state; }
    std::optional<std::pair<qint64, qint64>> page() const override { return m_page; }
    void load(const QUrl& fileURL, const QString& fileName) override;
    void perform(const QString& command) override;
    QWidget* view(QWidget* parent) override;
    void setAppearance(bool dark, const QColor& background) override;

signals:
    void stateChanged();
    void pageChanged();
    void printFinished(bool success);

public:

    // The document's and the page's addresses for a name at a generation.
    static QUrl documentURL(const QString& fileName, qint64 generation);
    static QUrl pageURL(const QString& fileName, qint64 generation, Chrome chrome);
    // A message of the page: a JSON object with a string "type"; the rest is dropped.
    void handleMessage(const QString& body);
    // Prints the document once the page has drawn all of it; one print at a time.
    void printTo(std::unique_ptr<QPrinter> printer);

    PreviewWebPage* webPage() const { return m_webPage; }
    QWebEngineProfile* profile() const { return m_profile.get(); }
    qint64 generation() const { return m_generation; }
    const QUrl& currentPageURL() const { return m_currentPageURL; }

private:
    void setState(DocumentPreviewState state);
    void loadIfReady();
    void contentProcessTerminated();

    std::unique_ptr<QWebEngineProfile> m_profile;
    PreviewAppSchemeHandler* m_appHandler;
    PreviewFileSchemeHandler* m_fileHandler;
    PreviewWebBridge* m_bridge;
    QWebChannel* m_channel;
    PreviewWebPage* m_webPage;
    QPointer<QWebEngineView> m_view;
    std::unique_ptr<QPrinter> m_printer;

    Chrome m_chrome;
    DocumentPreviewState m_state;
    std::optional<std::pair<qint64, qint64>> m_page;
    std::optional<QUrl> m_fileURL;
    QString m_fileName;
    qint64 m_generation = 0;
    QUrl m_currentPageURL;
    bool m_processReloaded = false;
    enum class Printing { idle, preparing, printing };
    Printing m_printing = Printing::idle;
    QMetaObject::Connection m_printConnection;
    std::optional<std::pair<bool, QColor>> m_appearance;
};

} // namespace tessarin
