/*
 * Downloads the start of a web page and extracts its title. start() returns a handle that owns the
 * read; incoming data, the end of the reply, the deadline and cancel() all lead to finish(), which
 * runs once, stops the transfer and reports. Dropping the handle cancels the read, so the caller
 * must keep it until the callback has come.
 */
#include "Tessarin/Moments/Composer/MomentLinkTitleReader.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocumentFragment>

namespace tessarin {

namespace {

// The response header wins over a declaration in the first 4096 bytes of the page, and UTF-8 is
// the fallback. A header of "text/html; charset=GBK" gives "GBK" without a look at the page.
QByteArray charsetOf(const QByteArray& html, const QByteArray& contentType)
{
    static const QRegularExpression inHeader(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9_\\-]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch match = inHeader.match(QString::fromLatin1(contentType));
    if (!match.hasMatch())
        match = inHeader.match(QString::fromLatin1(html.left(4096)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray("UTF-8");
}

} // namespace

std::shared_ptr<MomentLinkTitleRead> MomentLinkTitleReader::start(const QUrl& url, Done done)
{
    // Released with deleteLater: the owner may drop it from inside its own callback.
    std::shared_ptr<MomentLinkTitleReader> reader(new MomentLinkTitleReader(std::move(done)),
                                                  [](MomentLinkTitleReader* r) {
                                                      // Cancelled first, so that no callback arrives
                                                      // between the release and the deferred deletion.
                                                      r->cancel();
                                                      r->deleteLater();
                                                  });
    reader->begin(url);
    return reader;
}

MomentLinkTitleReader::MomentLinkTitleReader(Done done) : m_done(std::move(done))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(true); });
}

void MomentLinkTitleReader::begin(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml");
    request.setTransferTimeout(timeoutMilliseconds);
    m_reply = m_network.get(request);
    // The transfer timeout starts over whenever data moves; this timer bounds the whole read, even
    // for a server that sends slowly.
    m_deadline.start(timeoutMilliseconds);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (!m_reply)
            return;
        // Reads only what still fits: with 500000 bytes held, at most 24288 more are taken.
        m_body.append(m_reply->read(byteLimit - m_body.size()));
        // Enough once the title has ended or the limit is reached.
        if (m_body.size() >= byteLimit || m_body.contains("</title>") || m_body.contains("</TITLE>"))
            finish(false);
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        if (m_reply)
            m_body.append(m_reply->read(byteLimit - m_body.size()));
        finish(m_reply && m_reply->error() != QNetworkReply::NoError);
    });
}

void MomentLinkTitleReader::finish(bool failed)
{
    // Several events can end a read; the first one decides the result.
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    QByteArray contentType;
    if (m_reply) {
        contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // abort() emits finished(), so the signals are cut first; otherwise that handler would run
        // in the middle of this method.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    const std::optional<QString> title = failed ? std::nullopt : titleOf(m_body, contentType);
    // Moved to a local, so the callback stays alive while it runs, even if it makes the owner
    // cancel or drop this reader.
    const Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(failed, title);
}

void MomentLinkTitleReader::cancel()
{
    // Cleared before finish(), which then stops the timer and the transfer without reporting
    // anything.
    m_done = nullptr;
    if (!m_finished)
        finish(true);
}

// The title is escaped, then its ampersands are restored, so references are resolved but tags stay
// text: "A &amp; <b>" becomes "A &amp; &lt;b&gt;" and comes out as "A & <b>".
std::optional<QString> MomentLinkTitleReader::titleOf(const QByteArray& html, const QByteArray& contentType)
{
    QStringDecoder decoder(charsetOf(html, contentType).constData());
    // A charset name that Qt does not know falls back to UTF-8.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(html);
    static const QRegularExpression element(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Character references only: the fragment's text never goes back into HTML.
    const QString title = QTextDocumentFragment::fromHtml(match.captured(1).toHtmlEscaped().replace(
                                                              QStringLiteral("&amp;"), QStringLiteral("&")))
                              .toPlainText()
                              .simplified();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

} // namespace tessarin
