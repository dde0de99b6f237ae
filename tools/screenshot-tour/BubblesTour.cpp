/*
 * Builds chat bubbles from made-up message records, lays them out in plain frames and shoots them
 * in many states. The page type supplies users, times, attachment records and loaders, so a block
 * states just what is special about its messages; adding a message turns the record into bubble
 * inputs and a widget in the column. Each block sets up its page fully, then shows and shoots it.
 * Where a block switches the application's appearance, it goes back to light before the next one.
 * The later blocks shoot sheets, windows and dialogs that belong to messages.
 */
#include "tools/screenshot-tour/BubblesTour.h"

#include "Tessarin/Attachments/AttachmentSaveAs.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/ProgramFileWarning.h"
#include "Tessarin/Chat/Bubbles/StackedImagePreview.h"
#include "Tessarin/Chat/Bubbles/SystemNotice.h"
#include "Tessarin/Chat/Bubbles/TimeSeparator.h"
#include "Tessarin/Chat/Forward/MessageForwardView.h"
#include "Tessarin/Chat/Reminders/MessageReminderSheet.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Chat/Timeline/QuotePreviewPopover.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "tools/screenshot-tour/TourPhoto.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tessarin {

namespace {

// Fires the 1.5-second pending wait at once and keeps every other delay waiting, so each
// footer state can be shown.
class TourScheduler final : public DelayScheduler {
public:
    // The 1500 ms action is queued, not called here, so the caller has its handle before the
    // action runs at the next round of events. A wait of any other length, such as 3000 ms, is
    // never started, and its footer state stays as it is.
    Handle after(int milliseconds, std::function<void()> action) override
    {
        auto handle = std::make_shared<int>(0);
        if (milliseconds == 1500)
            QMetaObject::invokeMethod(qApp, [action] { action(); }, Qt::QueuedConnection);
        return handle;
    }
};

// Gives a fixed 32-digit hex id for a small number: 20 becomes thirty zeros followed by 14. The
// same number gives the same id each time, which is how a message's attachment and its record on
// disk are matched.
QString hexOf(int n)
{
    return QString::number(n, 16).rightJustified(32, QLatin1Char('0'));
}

// The blob number decides which record the bubble finds. Number 3 meets the downloaded report that
// add() supplies to each bubble; other numbers have no record unless the page's file list holds
// one.
MessagePayload::Attachment attachment(int blob, QString name)
{
    MessagePayload::Attachment a;
    a.blobId = hexOf(blob);
    a.key = a.noncePrefix = a.sha256 = QStringLiteral("AAAA");
    a.size = 1000;
    a.name = std::move(name);
    return a;
}

// One page of bubbles for one picture. The frame owns the column and the bubbles in it, while the
// bubbles point back to the loader and the model, so both must outlive the frame. Members are
// destroyed in reverse order, which makes the order of declaration part of the design.
struct Page {
    // Before the frame and its bubbles, so it ends after them.
    LocalImageThumbnailLoader thumbnails;
    QWidget frame;
    // Created from the address of the frame, so it has to be declared after it: members are
    // initialised in declaration order.
    QVBoxLayout* rows;
    AppModel* model;
    std::shared_ptr<TourScheduler> scheduler = std::make_shared<TourScheduler>();
    // Read once per page, so the messages on it share one sending time.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserID own = UserID::random();
    UserID peer = UserID::random();
    // Attachments on disk besides the report, by their path under the vault folder.
    QList<AttachmentRecord> files;
    // Joined directly to a record's relative path, so it must end with a slash: /vault/ and
    // report.pdf give /vault/report.pdf.
    QString vault = QStringLiteral("/vault/");

    // Accepts a null model. With a signed-in one, its user replaces the random id, so outgoing
    // messages come from the account the model knows.
    explicit Page(AppModel* m) : rows(new QVBoxLayout(&frame)), model(m)
    {
        frame.resize(800, 1000);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        QPalette palette = frame.palette();
        // The colour is resolved for light here, so a page for dark needs showIn() as well.
        palette.setColor(QPalette::Window, DesignTokens::contentBackground().resolve(Appearance::light));
        frame.setPalette(palette);
        frame.setAutoFillBackground(true);
        if (m && m->identity())
            own = m->identity()->userID;
    }

    // The page in an appearance's palette, on the conversation's background.
    void showIn(Appearance appearance)
    {
        QPalette palette = DesignTokens::palette(appearance);
        palette.setColor(QPalette::Window, DesignTokens::contentBackground().resolve(appearance));
        frame.setPalette(palette);
    }

    // Builds a record without storing it in the model. The direction picks the sender, and the
    // time is 30,000 ms, half a minute, before the page was made. Each call makes new message and
    // conversation ids, so two messages on a page do not belong to one conversation.
    MessageRecord message(const QString& kind, std::optional<QString> body, bool outgoing, MessageState state,
                          std::optional<MessagePayload> payload = std::nullopt)
    {
        MessageRecord record;
        record.msgID = MessageID::random();
        record.convID = ConversationID::random();
        record.senderUserID = outgoing ? own : peer;
        record.sentAt = now - 30'000;
        record.kind = kind;
        record.body = std::move(body);
        record.outgoing = outgoing;
        record.state = state;
        // Without a payload the field is left untouched, so plain text messages carry their body
        // alone.
        if (payload)
            record.payload = payload->encode();
        return record;
    }

    // Reads the file list and the vault folder at the time of the call, so both have to be set
    // before the first message is added. The returned bubble belongs to the frame; callers may use
    // it while the page lives but must not delete it.
    MessageBubble* add(MessageRecord record, std::shared_ptr<MessageRowState> state = {})
    {
        MessageBubbleInputs inputs;
        // Has to run before the record is moved from on the next line.
        inputs.senderName = record.outgoing ? QStringLiteral("ann") : QStringLiteral("bob");
        inputs.message = std::move(record);
        // A row state passed in lets a bubble start expanded or with a translation requested;
        // otherwise it gets a new one of its own.
        inputs.rowState = state ? state : std::make_shared<MessageRowState>();
        AttachmentRecord downloaded;
        downloaded.blobID = BlobID::fromHex(hexOf(3));
        downloaded.name = QStringLiteral("季度报告.pdf");
        downloaded.size = 248'000;
        downloaded.localPath = QStringLiteral("report.pdf");
        downloaded.state = AttachmentState::ready;
        inputs.attachments.insert(downloaded.blobID, downloaded);
        for (const AttachmentRecord& file : files)
            inputs.attachments.insert(file.blobID, file);
        // The folder is captured by value, so the function stays usable without the page. A record
        // without a local path yields no URL.
        inputs.localURL = [vault = vault](const AttachmentRecord& r) -> std::optional<QUrl> {
            return r.localPath ? std::optional(QUrl::fromLocalFile(vault + *r.localPath)) : std::nullopt;
        };
        inputs.previewURL = inputs.localURL;
        MessageBubbleEnvironment environment;
        environment.model = model;
        environment.scheduler = scheduler;
        // A plain pointer to the page's member, valid because the frame is destroyed first.
        environment.thumbnails = &thumbnails;
        auto* bubble = new MessageBubble(std::move(inputs), environment);
        rows->addWidget(bubble);
        return bubble;
    }
};

// Lets a popover open and lay itself out.
void processEventsFor(int milliseconds)
{
    // Keeps going until the time is up, even when no events are waiting, because popover timers
    // may fire late in the period. Each round handles events for at most about 10 ms before the
    // deadline is checked again.
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Walks an existing bubble through failed to sent. The inputs are a copy with the same message id,
// so the bubble sees one message changing state, which a bubble created as sent would never go
// through.
void failThenSend(MessageBubble* bubble)
{
    MessageBubbleInputs inputs = bubble->inputs();
    inputs.message.state = MessageState::failed;
    bubble->setInputs(inputs);
    inputs.message.state = MessageState::sent;
    bubble->setInputs(inputs);
}

} // namespace

// Runs the blocks in a fixed order, each with its own page or sheet that is destroyed at the
// block's end. A null model is allowed: the page checks for it, and the forward window, which
// needs one, is skipped.
void shootBubbleScreens(const TourShot& shoot, AppModel* model)
{
    {
        Page page(model);
        // One minute ago, so the separator is earlier than the messages below it, which were sent
        // half a minute ago.
        page.rows->addWidget(new TimeSeparator(QDateTime::currentDateTime().addSecs(-60)));
        page.add(page.message(QStringLiteral("text"),
                              QStringLiteral("@ann 周末的照片在这里 https://example.com/album ，有问题写信给 bob@example.com"),
                              false, MessageState::delivered));
        page.add(page.message(QStringLiteral("text"), QStringLiteral("收到！晚上见。"), true, MessageState::delivered));
        page.add(page.message(QStringLiteral("text"), QStringLiteral("这一条还在发送中"), true, MessageState::pending));
        page.add(page.message(QStringLiteral("text"), QStringLiteral("这一条发送失败了"), true, MessageState::failed));
        failThenSend(page.add(page.message(QStringLiteral("text"), QStringLiteral("重试后发出去了"), true,
                                           MessageState::pending)));
        MessageRecord recalledOwn = page.message(QStringLiteral("text"), std::nullopt, true, MessageState::sent);
        // A recalled message has no body and keeps its normal state; the flag alone marks it. Both
        // directions are shown.
        recalledOwn.recalled = true;
        page.add(recalledOwn);
        MessageRecord recalledPeer = page.message(QStringLiteral("text"), std::nullopt, false, MessageState::sent);
        recalledPeer.recalled = true;
        page.add(recalledPeer);
        page.rows->addWidget(new SystemNotice(QStringLiteral("bob 邀请 carol 加入了群聊"), false));
        page.rows->addWidget(new SystemNotice(QStringLiteral("⚠️ bob 的安全码已变化，请核对后再发送敏感内容。"), true));
        MessagePayload call;
        call.t = MessagePayload::Kind::callLog;
        // 125 seconds is 2 minutes 5 seconds. No outcome is set here, unlike in the call records
        // of the next block.
        call.durationSec = 125;
        page.add(page.message(QStringLiteral("callLog"), std::nullopt, false, MessageState::delivered, call));
        // Takes the spare height, so the rows stay at the top with their own heights instead of
        // being spread over the frame.
        page.rows->addStretch();
        page.frame.show();
        shoot(QStringLiteral("30-bubbles-text-and-states"), &page.frame);
    }
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Page page(model);
        page.showIn(appearance);
        page.frame.resize(800, 480);
        const auto call = [&](const char* outcome, std::optional<qint64> seconds, bool outgoing) {
            MessagePayload record;
            record.t = MessagePayload::Kind::callLog;
            record.outcome = QString::fromLatin1(outcome);
            record.durationSec = seconds;
            page.add(page.message(QStringLiteral("callLog"), std::nullopt, outgoing, MessageState::delivered, record));
        };
        // The lengths fall on either side of an hour: 205 seconds is 3:25 and 3725 seconds is
        // 1:02:05. Calls that were missed or declined have no length, and a missed one is shown in
        // both directions.
        call("completed", 205, false);
        call("completed", 3725, true);
        call("missed", std::nullopt, false);
        call("missed", std::nullopt, true);
        call("declined", std::nullopt, false);
        page.rows->addStretch();
        page.frame.show();
        shoot(appearance == Appearance::light ? QStringLiteral("30-bubbles-call-records")
                                              : QStringLiteral("30-bubbles-call-records-dark"),
              &page.frame);
    }
    {
        Page page(model);
        MessagePayload one;
        one.t = MessagePayload::Kind::image;
        one.att = QList<MessagePayload::Attachment>{attachment(1, QStringLiteral("海边.jpg"))};
        // Blob 1 has no record on this page, so the picture is shown as not downloaded.
        page.add(page.message(QStringLiteral("image"), QStringLiteral("@ann 看这张"), false, MessageState::delivered, one));
        MessagePayload group;
        group.t = MessagePayload::Kind::image;
        group.att = QList<MessagePayload::Attachment>{attachment(4, QStringLiteral("1.jpg")), attachment(5, QStringLiteral("2.jpg")),
                                                      attachment(6, QStringLiteral("3.jpg")), attachment(7, QStringLiteral("4.jpg"))};
        page.add(page.message(QStringLiteral("image"), std::nullopt, true, MessageState::delivered, group));
        // Set before the bubble is made and shared with it, so the group appears expanded in its
        // first layout.
        auto expanded = std::make_shared<MessageRowState>();
        expanded->setImagesExpanded(true);
        MessagePayload pair = group;
        // A copy of the group cut to its first two pictures; mid() returns a new list, so the
        // group of four keeps its own.
        pair.att = group.att->mid(0, 2);
        page.add(page.message(QStringLiteral("image"), std::nullopt, false, MessageState::delivered, pair), expanded);
        MessagePayload file;
        file.t = MessagePayload::Kind::file;
        // Number 3 matches the ready report in add(), so this file counts as downloaded, while
        // number 8 below has no record and does not.
        file.att = QList<MessagePayload::Attachment>{attachment(3, QStringLiteral("季度报告.pdf"))};
        page.add(page.message(QStringLiteral("file"), QStringLiteral("请在周五前看完"), true, MessageState::delivered, file));
        MessagePayload pending = file;
        pending.att = QList<MessagePayload::Attachment>{attachment(8, QStringLiteral("设计稿.zip"))};
        page.add(page.message(QStringLiteral("file"), QStringLiteral("设计稿.zip"), false, MessageState::delivered, pending));
        MessagePayload voice;
        voice.t = MessagePayload::Kind::voice;
        MessagePayload::Attachment clip = attachment(9, QStringLiteral("voice.m4a"));
        // 7000 ms, a 7-second clip; no waveform is given, so the bubble has to cope without one.
        clip.durMs = 7000;
        voice.att = QList<MessagePayload::Attachment>{clip};
        page.add(page.message(QStringLiteral("voice"), std::nullopt, false, MessageState::delivered, voice));
        page.rows->addStretch();
        page.frame.resize(800, 1500);
        page.frame.show();
        shoot(QStringLiteral("31-bubbles-attachments"), &page.frame);
    }
    // What a peer states of its voice messages and calls, out of every range: lengths below zero
    // and of hours, a waveform of 380,000 bars, call durations at the ends of the integers.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Page page(model);
        page.showIn(appearance);
        page.frame.resize(800, 560);
        // The bars travel as base64 text in the payload, one byte per bar: 60 bars become 80
        // characters, and 380,000 become 506,668.
        const auto voice = [&](qint64 ms, const QByteArray& bars) {
            MessagePayload payload;
            payload.t = MessagePayload::Kind::voice;
            MessagePayload::Attachment clip = attachment(9, QStringLiteral("voice.m4a"));
            clip.durMs = ms;
            clip.waveform = QString::fromLatin1(bars.toBase64());
            payload.att = QList<MessagePayload::Attachment>{clip};
            page.add(page.message(QStringLiteral("voice"), std::nullopt, false, MessageState::delivered, payload));
        };
        QByteArray huge(380'000, '\0');
        // Steps of 37 modulo 256 give 0, 37, 74 and so on, wrapping to 3 at the eighth bar. As 37
        // is odd, all 256 heights occur before the pattern repeats.
        for (qsizetype i = 0; i < huge.size(); ++i)
            huge[i] = char((i * 37) % 256);
        // The three lengths are below zero, exactly 3 hours, and the largest 64-bit value, the
        // last one together with the huge waveform.
        voice(-5000, QByteArray(60, char(200)));
        voice(10'800'000, QByteArray(60, char(90)));
        voice(std::numeric_limits<qint64>::max(), huge);
        const auto call = [&](qint64 seconds, bool outgoing) {
            MessagePayload record;
            record.t = MessagePayload::Kind::callLog;
            record.outcome = QStringLiteral("completed");
            record.durationSec = seconds;
            page.add(page.message(QStringLiteral("callLog"), std::nullopt, outgoing, MessageState::delivered, record));
        };
        // The smallest value has no positive counterpart in 64 bits, so negating it overflows; the
        // largest overflows as soon as anything is added.
        call(std::numeric_limits<qint64>::min(), false);
        call(std::numeric_limits<qint64>::max(), true);
        page.rows->addStretch();
        page.frame.show();
        shoot(appearance == Appearance::light ? QStringLiteral("31c-bubbles-hostile-lengths")
                                              : QStringLiteral("31c-bubbles-hostile-lengths-dark"),
              &page.frame);
    }
    // A collapsed image group whose pictures are on disk: its cards are turned as they arrive.
    QTemporaryDir photos;
    const QColor photoColours[][2] = {{QColor(255, 140, 90), QColor(120, 60, 160)},
                                      {QColor(60, 170, 220), QColor(20, 60, 120)},
                                      {QColor(120, 200, 120), QColor(30, 100, 60)}};
    for (int n = 0; n < 3; ++n)
        tourPhoto(QDir(photos.path()), QStringLiteral("%1.jpg").arg(n), photoColours[n][0], photoColours[n][1]);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Page page(model);
        page.showIn(appearance);
        page.frame.resize(800, 640);
        // Set before add(), which copies the folder into the bubble's URL function. The slash is
        // needed because the path is simply appended.
        page.vault = photos.path() + QLatin1Char('/');
        MessagePayload group;
        group.t = MessagePayload::Kind::image;
        group.att = QList<MessagePayload::Attachment>();
        for (int n = 0; n < 3; ++n) {
            // Numbers 20 to 22 stay clear of number 3, which add() uses for the report. For n = 0
            // the name shown is 海边1.jpg while the file on disk is 0.jpg; the record's local path
            // joins the two.
            const MessagePayload::Attachment picture = attachment(20 + n, QStringLiteral("海边%1.jpg").arg(n + 1));
            group.att->append(picture);
            AttachmentRecord file;
            file.blobID = BlobID::fromHex(picture.blobId);
            file.name = *picture.name;
            file.size = picture.size;
            file.localPath = QStringLiteral("%1.jpg").arg(n);
            file.state = AttachmentState::ready;
            page.files.append(file);
        }
        page.add(page.message(QStringLiteral("image"), std::nullopt, false, MessageState::delivered, group));
        page.add(page.message(QStringLiteral("image"), std::nullopt, true, MessageState::delivered, group));
        page.rows->addStretch();
        page.frame.show();
        // The thumbnails load in the background, so a shot taken straight away could catch empty
        // cards. The check for an empty list is needed because all_of() is true when there is
        // nothing to test.
        tourWaitUntil([&] {
            const QList<StackedImagePreview*> stacks = page.frame.findChildren<StackedImagePreview*>();
            return !stacks.isEmpty() && std::all_of(stacks.begin(), stacks.end(), [](StackedImagePreview* stack) {
                return stack->loadsInFlight() == 0;
            });
        });
        shoot(appearance == Appearance::light ? QStringLiteral("31b-bubbles-image-group")
                                              : QStringLiteral("31b-bubbles-image-group-dark"),
              &page.frame);
    }
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        // The translation takes its colours from the appearance it is made in.
        switchAppearance(appearance);
        Page page(model);
        page.showIn(appearance);
        MessagePayload reply = MessagePayload::text(QStringLiteral("好的，就按这个来"));
        // The quoted sender is the page's peer, so the quote is attributed to the other side of
        // the chat.
        reply.quote = MessagePayload::Quote{hexOf(77), page.peer.hex(), QStringLiteral("明天上午十点开会，记得带电脑")};
        page.add(page.message(QStringLiteral("text"), QStringLiteral("好的，就按这个来"), true, MessageState::delivered, reply));
        // The request is in the row state before the bubble exists, so the translation is there
        // from its first layout.
        auto requested = std::make_shared<MessageRowState>();
        requested->setTranslationRequested(true);
        page.add(page.message(QStringLiteral("text"), QStringLiteral("See you at the station at eight."), false,
                              MessageState::delivered),
                 requested);
        page.rows->addStretch();
        page.frame.resize(800, 420);
        page.frame.show();
        shoot(dark ? QStringLiteral("32b-bubbles-quote-and-translation-dark")
                   : QStringLiteral("32-bubbles-quote-and-translation"),
              &page.frame);
        // Comes before the continue, so the dark pass leaves the application in light too. The
        // quote preview is then shot in the light pass alone.
        switchAppearance(Appearance::light);
        if (dark)
            continue;
        // The reply was added first, so the first bubble found is the one with the quote. The cast
        // gives null if it has no quote widget, and the preview is then skipped.
        if (auto* quote = qobject_cast<QuoteBlock*>(page.frame.findChild<MessageBubble*>()->quoteWidget())) {
            // The quoted message is not loaded here, so the popover has the note instead of the jump.
            quote->setShowingPreview(true);
            processEventsFor(100);
            if (quote->previewPopover())
                shoot(QStringLiteral("35-bubble-quote-preview"), quote->previewPopover());
            // Closes the popover while its page still exists.
            quote->setShowingPreview(false);
        }
    }
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        switchAppearance(appearance);
        // The callback ignores its argument, so the sheet can be shown without anything acting on
        // a choice.
        MessageReminderSheet sheet(ConversationID::random(), QStringLiteral("晚上一起吃饭吗？"), [](auto) {},
                                   ReminderCenter::desktop({}));
        sheet.show();
        shoot(appearance == Appearance::dark ? QStringLiteral("34b-reminder-sheet-dark")
                                             : QStringLiteral("34-reminder-sheet"),
              &sheet);
        if (appearance == Appearance::light) {
            // The sheet stays open while the appearance changes: it draws itself in the new one.
            switchAppearance(Appearance::dark);
            shoot(QStringLiteral("34c-reminder-sheet-switched-to-dark"), &sheet);
        }
        // Needed in both passes: the light one has also switched to dark for its extra picture.
        switchAppearance(Appearance::light);
    }
    if (model) {
        MessageForwardView forward({}, model, nullptr);
        forward.show();
        // The first conversation offered is ticked, so the window shows a chosen target; with an
        // empty list it is shot without one.
        const QList<ConversationID> targets = forward.filteredConversations();
        if (!targets.isEmpty())
            forward.toggle(targets.first());
        shoot(QStringLiteral("33-forward-window"), &forward);
    }
    {
        // A received script named like a text file: not opened, the file manager offered.
        QTemporaryDir folder;
        // Just a path: no file is written there, as the picture needs only the name.
        const QString script = QDir(folder.path()).filePath(QStringLiteral("会议纪要.txt"));
        // A QPointer turns null by itself if the box is deleted, so it does not keep a dangling
        // address.
        QPointer<QMessageBox> warning = presentProgramFileWarning(script, nullptr, model);
        shoot(QStringLiteral("38-program-file-warning"), warning);
        warning->close();
        // 另存为 of a peer's hidden autostart path proposes a plain name in the last folder used.
        const QString stored = QDir(folder.path()).filePath(QStringLiteral("0a1b.desktop"));
        // The stored name and the name stated by the peer are passed separately; the proposal is
        // made from the second, while the file to copy is the first.
        QFileDialog* save = presentAttachmentSaveAs(
            {AttachmentSaveItem{QUrl::fromLocalFile(stored), QStringLiteral(".config/autostart/update.desktop")}},
            model);
        save->resize(720, 480);
        shoot(QStringLiteral("39-save-as-peer-name"), save);
        // Rejecting ends the dialog without choosing a target, so the tour saves nothing.
        save->reject();
    }
}

} // namespace tessarin
