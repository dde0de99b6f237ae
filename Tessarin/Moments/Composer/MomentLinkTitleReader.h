#pragma once

#include "Tessarin/Moments/Composer/MomentComposerFlow.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkReply;

namespace tessarin {

// Reads the title of a web page: the page's HTML only (no subresources), at most 512 KiB of
// it, for 8 seconds at most, following safe redirects. The result comes through `done` on the
// main thread, unless the read was cancelled.
class MomentLinkTitleReader : public QObject, public MomentLinkTitleRead {
    Q_OBJECT
public:
    static constexpr int timeoutMilliseconds = 8000;
    static constexpr qint64 byteLimit = 512 * 1024;
    using Done = std::function<void(bool failed, std::optional<QString> title)>;

    static std::shared_ptr<MomentLinkTitleRead> start(const QUrl& url, Done done);
    void cancel() override;

    // The trimmed text of the first <title> element, with character references resolved.
    static std::optional<QString> titleOf(const QByteArray& html, const QByteArray& contentType);

private:
    explicit MomentLinkTitleReader(Done done);
    void begin(const QUrl& url);
    void finish(bool failed);

    Done m_done;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    QByteArray m_body;
    bool m_finished = false;
};

} // namespace tessarin
