/*
 * Turns the selected messages into a mail, into files in a chosen folder, or into images and
 * videos in the pictures folder. Each export works on a snapshot from Context.read, derives its
 * file list or transcript from it, and passes the result to a callback, a copy job or a file it
 * writes. m_copying is the shared state: copyAll() sets it, the end of the job clears it, and the
 * two save actions refuse to start while it is set. The widget does not close itself, so its owner
 * has to act on completed.
 */
#include "Tessarin/Chat/Selection/MacSelectionExports.h"

#include "Tessarin/Attachments/AttachmentSaveJob.h"
#include "Tessarin/Attachments/UniqueFileName.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/PrivateScratchFolder.h"
#include "Tessarin/Platform/DateFormat/SkeletonDateFormatter.h"
#include "Tessarin/Platform/Mail/MailComposer.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "TessarinKit/Vault/AttachmentVault.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

// Goes by the last suffix alone, in any letter case: "IMG.JPG" counts, "IMG.JPG.zip" does not, and
// the file's content is not looked at.
bool isImageOrVideo(const QString& fileName)
{
    static const QStringList extensions{"jpg", "jpeg", "png", "gif", "heic", "heif", "webp", "bmp", "tif", "tiff",
                                        "mp4", "mov", "m4v", "avi", "mkv", "webm", "3gp"};
    return extensions.contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace

// The reader checks that the model still exists and otherwise gives an empty selection. The vault
// and the banner callback hold plain pointers, so the context must not be used for them after the
// model is gone.
MacSelectionExports::Context MacSelectionExports::Context::fromModel(
    AppModel& model, std::function<std::vector<MessageRecord>()> selectedMessages, QWidget* dialogParent)
{
    Context context;
    context.read = [model = QPointer<AppModel>(&model), selectedMessages = std::move(selectedMessages)] {
        if (!model)
            return Selection();
        return Selection{selectedMessages(), model->contacts(), model->attachments()};
    };
    context.vault = &model.vault();
    context.showBanner = [model = &model](const AppBanner& banner) { model->setBanner(banner); };
    context.mail = [](const QString& text, const QStringList& files) {
        const auto environment = MailComposer::systemEnvironment(
            [] { return PrivateScratchFolder::makeFolder(mailFolderRoot(), QString()); });
        return MailComposer::compose(environment, text, tr("聊天记录.txt"), files);
    };
    context.chooseFolder = [dialogParent]() -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(dialogParent, QString(), FileDialogFolder::initial(),
                                                                 QFileDialog::ShowDirsOnly);
        // The dialog gives an empty string when cancelled. Returning here also keeps the
        // remembered folder as it was.
        if (folder.isEmpty())
            return std::nullopt;
        FileDialogFolder::remember(folder);
        return folder;
    };
    context.picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return context;
}

QString MacSelectionExports::mailFolderRoot()
{
    return PrivateScratchFolder::root(QStringLiteral("mail"));
}

void MacSelectionExports::sweepMailFolders()
{
    PrivateScratchFolder::sweep(mailFolderRoot(), QString());
}

MacSelectionExports::MacSelectionExports(Context context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(tr("更多"), this);
    title->setFont(Typography::font(Typography::Style::headline));
    layout->addWidget(title);
    const struct {
        QString title;
        void (MacSelectionExports::*action)();
    } buttons[] = {
        {tr("添加至邮件"), &MacSelectionExports::addToMail},
        {tr("保存到文件夹"), &MacSelectionExports::saveToFolder},
        {tr("保存到图片"), &MacSelectionExports::saveToPictures},
    };
    for (const auto& button : buttons) {
        auto* push = new QPushButton(button.title, this);
        connect(push, &QPushButton::clicked, this, button.action);
        layout->addWidget(push, 0, Qt::AlignLeft);
        // Only the export buttons are collected, because setCopying() disables what is in this
        // list. The cancel button stays out of it and can be clicked during a copy.
        m_exportButtons.append(push);
    }
    auto* cancel = new QPushButton(tr("取消"), this);
    connect(cancel, &QPushButton::clicked, this, &MacSelectionExports::completed);
    layout->addWidget(cancel, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

void MacSelectionExports::warn(const QString& text) const
{
    if (m_context.showBanner)
        m_context.showBanner(AppBanner::warning(text));
}

// Without a reader the selection is empty, which the mail and folder exports treat as nothing left
// to export.
MacSelectionExports::Selection MacSelectionExports::selection() const
{
    return m_context.read ? m_context.read() : Selection();
}

// When this returns true, completed has already been emitted, so the caller must return without
// exporting or emitting it again.
bool MacSelectionExports::closedForNothingLeft(const Selection& selection)
{
    // All of it recalled or deleted while the menu was open: no empty mail or transcript, the
    // menu closes as 取消 closes it.
    if (!selection.messages.empty())
        return false;
    emit completed();
    return true;
}

QStringList MacSelectionExports::attachmentFiles() const
{
    return attachmentFiles(selection());
}

// Keeps the attachments of the selected messages, sorts them, then resolves each to a local path.
// tellSkipped lets a caller that reads the selection twice show the banner only once.
QStringList MacSelectionExports::attachmentFiles(const Selection& selection, bool tellSkipped) const
{
    const std::vector<MessageRecord>& messages = selection.messages;
    // Maps each message to its position in the selection. It serves both as the membership test
    // and as the second sort key.
    QHash<MessageID, qsizetype> order;
    for (qsizetype i = 0; i < qsizetype(messages.size()); ++i)
        order.insert(messages[size_t(i)].msgID, i);
    std::vector<AttachmentRecord> records;
    for (const AttachmentRecord& record : selection.attachments)
        if (order.contains(record.msgID))
            records.push_back(record);
    // Equal times keep the selection's order, so the result does not follow the hash's order.
    std::sort(records.begin(), records.end(), [&](const AttachmentRecord& a, const AttachmentRecord& b) {
        // Compares change time, then message position, then idx. Records (100, 1, 0), (100, 0, 1)
        // and (90, 1, 1) come out as (90, 1, 1), (100, 0, 1), (100, 1, 0).
        return std::tuple(a.updatedAt, order.value(a.msgID), a.idx) < std::tuple(b.updatedAt, order.value(b.msgID), b.idx);
    });
    QStringList files;
    bool skipped = false;
    for (const AttachmentRecord& record : records) {
        // Stays empty when the record has no local path, there is no vault, the file is missing or
        // the vault throws. All four cases count as skipped, and the remaining files are still
        // returned.
        std::optional<QString> path;
        if (record.localPath && m_context.vault) {
            try {
                // Confined to the vault: a stored path that leaves it counts as not downloaded.
                if (m_context.vault->fileExists(*record.localPath))
                    path = m_context.vault->url(*record.localPath);
            } catch (const AttachmentVault::VaultError&) {
            }
        }
        if (path)
            files.append(*path);
        else
            skipped = true;
    }
    if (skipped && tellSkipped)
        warn(tr("部分附件尚未下载，已跳过"));
    return files;
}

QString MacSelectionExports::transcript() const
{
    return transcript(selection());
}

// Unlike the file list, this needs no download: a message without a body is represented by the
// name of its attachment. If there is no such name either, the entry keeps its sender and time
// above an empty line.
QString MacSelectionExports::transcript(const Selection& selection)
{
    const SkeletonDateFormatter formatter(QStringLiteral("MMMdjmm"));
    QStringList entries;
    for (const MessageRecord& message : selection.messages) {
        QString sender;
        if (message.outgoing) {
            sender = tr("我");
        } else {
            const auto contact = selection.contacts.constFind(message.senderUserID);
            sender = contact != selection.contacts.constEnd() ? contact->displayName() : message.senderUserID.shortHex();
        }
        QString content;
        if (message.body) {
            content = *message.body;
        } else {
            // The hash has no order, so the whole of it is searched for the message's record with
            // the lowest idx. With idx 2 and 0 present, the name of 0 is used.
            const AttachmentRecord* first = nullptr;
            for (const AttachmentRecord& record : selection.attachments)
                if (record.msgID == message.msgID && (!first || record.idx < first->idx))
                    first = &record;
            if (first && first->name)
                content = *first->name;
        }
        entries.append(sender + QLatin1Char(' ') + formatter.format(QDateTime::fromMSecsSinceEpoch(message.sentAt)) +
                       QLatin1Char('\n') + content);
    }
    return entries.join(QStringLiteral("\n\n"));
}

// Gigabytes of videos would hold the window for as long as they take, so the copying runs on a
// worker; the names are all chosen first, so two files of one name never meet at one target.
void MacSelectionExports::copyAll(const QStringList& files, const QString& folder)
{
    QList<AttachmentSaveJob::Copy> copies;
    QSet<QString> taken;
    for (const QString& file : files)
        copies.append({file, QDir(folder).filePath(uniqueFileName(folder, QFileInfo(file).fileName(), taken))});
    // The job is a child of this widget and the connection below has the widget as its context, so
    // the handler cannot run on a destroyed menu.
    auto* job = new AttachmentSaveJob(std::move(copies), this, AttachmentSaveJob::OnFailure::stop);
    connect(job, &AttachmentSaveJob::finished, this, [this](bool anyFailed, const QString& error) {
        // The buttons come back before the outcome is looked at. After a failure the menu stays
        // open and usable; only full success emits completed.
        setCopying(false);
        if (anyFailed) {
            warn(error);
            return;
        }
        emit completed();
    });
    // Set before start(), so that the end of even a very short job is what clears the flag last.
    setCopying(true);
    job->start();
}

// The flag is kept besides the disabled buttons because the save actions are public and can be
// called without a click.
void MacSelectionExports::setCopying(bool copying)
{
    m_copying = copying;
    for (QPushButton* button : m_exportButtons)
        button->setEnabled(!copying);
}

void MacSelectionExports::addToMail()
{
    // One snapshot feeds both the transcript and the files, so the mail cannot name a message in
    // one and lack it in the other because of a recall in between.
    const Selection current = selection();
    if (closedForNothingLeft(current))
        return;
    const QString text = transcript(current);
    const QStringList files = attachmentFiles(current);
    if (!m_context.mail)
        return;
    // Only an opened mail ends the menu. The other outcomes leave it open, so that the user can
    // save to a folder instead.
    switch (m_context.mail(text, files)) {
    case MailComposer::Outcome::opened:
        emit completed();
        return;
    case MailComposer::Outcome::tooManyFiles:
        warn(tr("附件太多，无法添加至邮件"));
        return;
    case MailComposer::Outcome::unavailable:
        // Without a mail program the menu stays, without a word.
        return;
    }
}

void MacSelectionExports::saveToFolder()
{
    if (m_copying)
        return;
    const Selection before = selection();
    if (closedForNothingLeft(before))
        return;
    attachmentFiles(before); // tells of files not downloaded before the folder is chosen
    const auto folder = m_context.chooseFolder ? m_context.chooseFolder() : std::nullopt;
    if (!folder)
        return;
    // Read again: a message recalled while the chooser was open is left out.
    const Selection current = selection();
    if (closedForNothingLeft(current))
        return;
    // The banner about skipped files was already shown before the chooser, so it is suppressed
    // here.
    const QStringList files = attachmentFiles(current, false);
    // The transcript is written only when no local file is found. A selection of three texts and
    // one downloaded picture saves just the picture.
    if (!files.isEmpty()) {
        copyAll(files, *folder);
        return;
    }
    QSet<QString> taken;
    QSaveFile out(QDir(*folder).filePath(uniqueFileName(*folder, tr("聊天记录.txt"), taken)));
    const QByteArray text = transcript(current).toUtf8();
    // QSaveFile writes to a temporary file and puts it in place on commit(). A failed open, a
    // short write or a failed commit therefore leaves no partial transcript under the final name.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        warn(out.errorString());
        return;
    }
    emit completed();
}

// An empty selection is not handled separately: it gives no media and ends in the warning below.
// Of a.JPG, b.pdf and c.mov, the first and the last are copied.
void MacSelectionExports::saveToPictures()
{
    if (m_copying)
        return;
    QStringList media;
    for (const QString& file : attachmentFiles(selection()))
        if (isImageOrVideo(QFileInfo(file).fileName()))
            media.append(file);
    if (media.isEmpty()) {
        warn(tr("所选消息里没有图片或视频"));
        return;
    }
    copyAll(media, m_context.picturesFolder);
}

} // namespace tessarin
