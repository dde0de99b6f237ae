#pragma once

#include "Tessarin/Editor/ComposerPaste.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tessarin {

// Makes PNG scratch files of pasted or dropped pictures on a worker thread: a large picture
// takes a second to convert, and the window must not wait for it. Results come back on the
// owner's thread, in the order the pictures were given. Destroying the writer (the page or the
// editor goes away) cancels what still runs, and a file a cancelled job wrote is removed.
class PastedImageWriter : public QObject {
    Q_OBJECT
public:
    // Runs on the owner's thread with the new file, or none when the picture gave no file, and
    // the text the picture came with.
    using Done = std::function<void(std::optional<QUrl>, QString)>;

    explicit PastedImageWriter(QObject* parent = nullptr);
    ~PastedImageWriter() override;

    // `text`: what the pasteboard carried besides the picture, for whoever ends up with it.
    void write(ComposerPaste::ImageData image, const QString& root, Done done, QString text = {});
    // Drops every job still running or waiting for its turn; their files are removed.
    void cancel();
    // Takes over the jobs still running in `from` (the page that made them is being replaced),
    // after its own; their files come to `done`. Without a `done` they wait, ready, for a writer
    // that adopts them with one.
    void adopt(PastedImageWriter& from, const Done& done);
    bool isBusy() const { return !m_jobs.empty(); }

private:
    struct Job;
    void deliver();

    std::deque<std::shared_ptr<Job>> m_jobs;
};

} // namespace tessarin
