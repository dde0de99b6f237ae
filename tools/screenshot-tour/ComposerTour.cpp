/*
 * Builds the composer's widgets without a chat around them and shoots each in a few states. Files
 * for the attachment strips and the emoji settings go into one temporary folder, which lives until
 * the last shot. The strips are built anew for light and for dark, while the emoji panel, mention
 * picker and toolbar are single widgets changed from shot to shot, so the order of their steps
 * decides what is seen. Appearance is switched for the whole run and set back to light after each
 * dark part.
 */
#include "tools/screenshot-tour/ComposerTour.h"

#include "Tessarin/Chat/Composer/ComposerAttachmentStrip.h"
#include "Tessarin/Chat/Composer/MentionPicker.h"
#include "Tessarin/Chat/Selection/MacSelectionExports.h"
#include "Tessarin/Chat/Selection/MacSelectionToolbar.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Editor/MessageEditor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// Keeps events flowing until the condition holds or five seconds have passed. It does not say
// which happened, so a caller goes on to its shot in both cases.
void waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// Fills the file with the letter x, so the name and size are what count and not the content.
// Writing to an existing name replaces the file, which lets the dark pass seed the same names
// again. The path is valid as long as the folder lives.
QString seedFile(const QTemporaryDir& dir, const QString& name, qint64 bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(bytes, 'x'));
    return file.fileName();
}

// The ending of the name decides the format that is written, so one helper makes both the PNG and
// the JPEG.
QString seedImage(const QTemporaryDir& dir, const QString& name, const QColor& from, const QColor& to)
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 320, 240);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    // Painting has to be finished before the image is read for saving.
    painter.end();
    image.save(dir.filePath(name));
    return dir.filePath(name);
}

// A strip at the top of a frame of the window's colour, as the composer stacks it.
struct StripFrame {
    // Declared first because the layout and the strip are created with the frame as their parent,
    // and members are initialised in this order. The frame then deletes both, so neither pointer
    // may be used after it or deleted by hand.
    QWidget frame;
    QVBoxLayout* layout = new QVBoxLayout(&frame);
    ComposerAttachmentStrip* strip = new ComposerAttachmentStrip(&frame);

    explicit StripFrame(QSize size)
    {
        frame.resize(size);
        frame.setAutoFillBackground(true);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(strip);
    }
};

// The suffix goes at the end of the shot's name and keeps the dark pass from reusing the light
// one's.
void shootStrip(const TourShot& shoot, const QTemporaryDir& dir, const QString& suffix)
{
    StripFrame stage({620, 190});
    QWidget& frame = stage.frame;
    ComposerAttachmentStrip* strip = stage.strip;
    auto* editor = new MessageEditor(&frame);
    // The stretch gives the editor the height the strip leaves of the frame's 190.
    stage.layout->addWidget(editor, 1);
    ComposerAttachmentDraft draft;
    draft.add({QUrl::fromLocalFile(seedImage(dir, "sunset.png", QColor(250, 160, 60), QColor(120, 40, 140))),
               QUrl::fromLocalFile(seedImage(dir, "sea.jpg", QColor(40, 120, 220), QColor(20, 200, 180))),
               QUrl::fromLocalFile(seedFile(dir, "季度报告-最终版-修订稿-第三次修改.pdf", 1536 * 1024)),
               QUrl::fromLocalFile(seedFile(dir, "notes.txt", 512))});
    // The third item, the long-named PDF of 1.5 MB, is shown selected. The indexes here and in the
    // wait below follow the order in which the files were added.
    draft.selection = {draft.items[2].id};
    strip->setDraft(draft);
    editor->setText(QStringLiteral("这是今天的资料，请查收 🙂"));
    frame.show();
    // Focused, so the green caret shows.
    QApplication::setActiveWindow(&frame);
    editor->setFocus();
    // The two pictures get their thumbnails only after events have run, so a shot taken at once
    // could miss them. The other two files are not waited for.
    waitUntil([&] { return strip->hasThumbnail(draft.items[0].url) && strip->hasThumbnail(draft.items[1].url); });
    shoot(QStringLiteral("composer-01-attachment-strip") + suffix, &frame);
}

// Ninety-nine files of mixed types, the row scrolled to its middle: the chips that come into view
// get their icons then.
void shootManyFilesStrip(const TourShot& shoot, const QTemporaryDir& dir, const QString& suffix)
{
    StripFrame stage({620, 90});
    ComposerAttachmentStrip* strip = stage.strip;
    stage.layout->addStretch(1);
    const char* extensions[] = {"pdf", "docx", "zip", "txt", "", "xlsx", "mp3", "bin", "cpp"};
    QList<QUrl> files;
    for (int i = 0; i < 99; ++i) {
        // The nine endings repeat, so 99 files give eleven of each. The empty one leaves a name
        // that ends in a dot, such as the file numbered 4.
        const QString name = QStringLiteral("资料-%1.%2").arg(i).arg(QLatin1String(extensions[i % 9]));
        // Sizes grow from 2 KB for the first file to 198 KB for the last, so the chips differ in
        // the size they show.
        files.append(QUrl::fromLocalFile(seedFile(dir, name, 2048 * (i + 1))));
    }
    ComposerAttachmentDraft draft;
    draft.add(files);
    strip->setDraft(draft);
    stage.frame.show();
    QCoreApplication::processEvents();
    // The scroll range depends on the layout, so events are processed first; before that the
    // maximum could still be 0 and the row would stay at its start.
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum() / 2);
    shoot(QStringLiteral("composer-01b-attachment-strip-many-files") + suffix, &stage.frame);
}

// One picker goes through the whole series. Search is closed before the category changes, and the
// empty favourites are shot before two symbols are added, so steps cannot be swapped freely.
void shootEmojiPanel(const TourShot& shoot, const QTemporaryDir& dir)
{
    QSettings settings(dir.filePath("emoji.ini"), QSettings::IniFormat);
    EmojiListStore lists(&settings);
    // Recorded before the picker is built, so it opens with recent symbols to show.
    for (const char* symbol : {"😂", "👍", "🙏", "🎉", "🙂"})
        lists.recordRecent(QString::fromUtf8(symbol));
    EmojiPicker picker(lists);
    picker.show();
    shoot(QStringLiteral("composer-02-emoji-panel"), &picker);
    // Needs a catalogue of at least 24 rows, as the index is not checked.
    const auto& row = EmojiCatalogue::catalog()[23];
    // No mouse is involved: the hovered cell is named by its section and symbol.
    picker.setHoveredID(QStringLiteral("main:") + row.symbol);
    shoot(QStringLiteral("composer-03-emoji-hover-preview"), &picker);
    picker.toggleSearch();
    picker.setQuery(QStringLiteral("开心"));
    shoot(QStringLiteral("composer-04-emoji-search"), &picker);
    picker.setQuery(QStringLiteral("没有这个"));
    shoot(QStringLiteral("composer-05-emoji-search-empty"), &picker);
    picker.toggleSearch();
    picker.setCategory(EmojiCatalogue::Category::favorites);
    shoot(QStringLiteral("composer-06-emoji-favorites-empty"), &picker);
    // The lists change while the picker stays on favourites, so the same view goes from empty to
    // filled.
    lists.toggleFavorite(QString::fromUtf8("❤️"));
    lists.toggleFavorite(QString::fromUtf8("🌹"));
    shoot(QStringLiteral("composer-07-emoji-favorites"), &picker);
    // In the dark appearance the panel is one grey, the emoji area's included.
    switchAppearance(Appearance::dark);
    shoot(QStringLiteral("composer-13-emoji-favorites-dark"), &picker);
    picker.setCategory(EmojiCatalogue::Category::all);
    shoot(QStringLiteral("composer-14-emoji-panel-dark"), &picker);
    switchAppearance(Appearance::light);
}

// The ids are random on each run, but the picture depends on the names, which are fixed.
void shootMentionPicker(const TourShot& shoot)
{
    std::vector<ContactRecord> members;
    for (const char* name : {"ann", "bob", "carol", "dave", "erin", "frank"}) {
        ContactRecord member;
        member.userID = UserID::random();
        member.username = QString::fromLatin1(name);
        // One member has a note as well as a name, so both kinds of row appear in the same list.
        if (member.username == QLatin1String("bob"))
            member.note = QStringLiteral("老白");
        members.push_back(member);
    }
    QWidget frame;
    frame.resize(460, 200);
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* picker = new MentionPicker(nullptr, &frame);
    layout->addWidget(picker, 0, Qt::AlignLeft | Qt::AlignBottom);
    // The highlighted id is that of index 1, bob, who is also the one with the note.
    picker->setCandidates(members, members[1].userID);
    frame.show();
    shoot(QStringLiteral("composer-08-mention-picker"), &frame);
    // The same picker with its candidates taken away, and so without an id to highlight.
    picker->setCandidates({}, std::nullopt);
    shoot(QStringLiteral("composer-09-mention-picker-empty"), &frame);
}

void shootSelection(const TourShot& shoot)
{
    MacSelectionToolbar toolbar;
    // The width is chosen here, but the height comes from the toolbar, so the shot follows a
    // change of it.
    toolbar.resize(620, MacSelectionToolbar::barHeight);
    toolbar.show();
    shoot(QStringLiteral("composer-10-selection-toolbar"), &toolbar);
    toolbar.setEnabledState(false);
    shoot(QStringLiteral("composer-11-selection-toolbar-dimmed"), &toolbar);

    // A default context is enough to draw the menu, as no entry is chosen here.
    MacSelectionExports exports{MacSelectionExports::Context()};
    exports.setFixedSize(360, 220);
    exports.setAutoFillBackground(true);
    exports.show();
    shoot(QStringLiteral("composer-12-selection-exports"), &exports);
}

} // namespace

// The strips are shot in both appearances from here, while the emoji panel does its own switching
// and must start in light. The folder and all seeded files go when this function returns.
void shootComposerScreens(const TourShot& shoot)
{
    QTemporaryDir dir;
    shootStrip(shoot, dir, QString());
    shootManyFilesStrip(shoot, dir, QString());
    switchAppearance(Appearance::dark);
    shootStrip(shoot, dir, QStringLiteral("-dark"));
    shootManyFilesStrip(shoot, dir, QStringLiteral("-dark"));
    switchAppearance(Appearance::light);
    shootEmojiPanel(shoot, dir);
    shootMentionPicker(shoot);
    shootSelection(shoot);
}

} // namespace tessarin
