/*
 * Exercises avatars from the letter and colour drawn without a picture up to pictures read from
 * disk. The disk tests write a PNG named after the user into a temporary folder, point a store at
 * that folder, and then either ask the store directly or watch views that draw from it. Reads end
 * asynchronously, so the view tests turn the event loop until a picture appears. When a test
 * overwrites a file, it calls pictureChanged only after the bytes are written, so that the read
 * which follows finds the new ones.
 */
#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ProfileAvatarStore.h"

#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadPoolHold.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace tessarin;

namespace {

// One solid colour means a single sampled pixel tells which file was read. The size is a parameter
// because acceptance depends on it: 512x512 is taken, 511x512 is refused.
QImage redPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// Encodes in memory rather than straight to a file, so a test can pad the bytes, or store JPEG
// data under a name that ends in .png.
QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure is
// recorded, but the calling test goes on. The file closes at the end of this function, so the
// bytes are written out before the caller tells a store about them.
void writeAvatarFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A store over a fresh folder.
struct AvatarStoreFolder {
    // Declared before the store, so it is destroyed after it: the folder outlives any read the
    // store still has running.
    test::TempFolder folder;
    ProfileAvatarStore store;
    AvatarStoreFolder() { store.setDirectory(folder.path()); }
    // Has to match the name the store looks up for a user; with another name a picture would
    // simply not be found.
    QString fileOf(const UserID& user) const { return folder.filePath(user.hex() + QStringLiteral("-avatar.png")); }
    // Goes through image(), so asking also counts as a use: it can fill the cache and makes the
    // user the most recent. The cache test depends on that.
    bool has(const UserID& user) { return test::runTask(store.image(user)).has_value(); }
};

} // namespace

TEST(AvatarTest, DefaultAvatarIsFilledWithTheNameColour)
{
    Avatar avatar(nullptr, QStringLiteral("ann"), 36);
    const QImage image = avatar.grab().toImage();
    // Sampled 3 pixels from the left edge at half height, where the fill is clear of a letter
    // drawn in the middle. The tolerance of 2 per channel absorbs rounding in painting.
    const QColor centre = image.pixelColor(3, image.height() / 2);
    const QColor expected = DesignTokens::defaultAvatarColor(QStringLiteral("ann"));
    EXPECT_NEAR(centre.red(), expected.red(), 2);
    EXPECT_NEAR(centre.green(), expected.green(), 2);
    EXPECT_NEAR(centre.blue(), expected.blue(), 2);
    EXPECT_FALSE(avatar.showsPicture());
}

TEST(AvatarTest, InitialIsTheFirstGraphemeUpperCased)
{
    EXPECT_EQ(Avatar::initial(QStringLiteral("bob")), QStringLiteral("B"));
    EXPECT_EQ(Avatar::initial(QString()), QString());
    // The letter and its combining accent are two code points but one grapheme, so the accent has
    // to stay with the capital. The emoji below is one code point in two UTF-16 units and must not
    // be cut between them.
    EXPECT_EQ(Avatar::initial(QStringLiteral("e\u0301t")), QStringLiteral("E\u0301"));
    EXPECT_EQ(Avatar::initial(QString::fromUcs4(U"\U0001F600x")), QString::fromUcs4(U"\U0001F600"));
}

TEST(AvatarTest, InitialIsTheFirstGraphemeThatDrawsSomething)
{
    // Marks, joiners and spaces before the first visible grapheme are passed over. If nothing
    // visible follows, the first grapheme is returned as it stands, so a name that is not empty
    // still gives an initial that is not empty.
    const struct {
        const char* label;
        QString name;
        QString initial;
    } cases[] = {
        {"an override", QStringLiteral("\u202Emallory"), QStringLiteral("M")},
        {"a right-to-left mark", QStringLiteral("\u200Fbob"), QStringLiteral("B")},
        {"an isolate and an embedding", QStringLiteral("\u2067\u202Bguest"), QStringLiteral("G")},
        {"a zero-width space", QStringLiteral("\u200B张三"), QStringLiteral("张")},
        {"a byte order mark", QStringLiteral("\uFEFFann"), QStringLiteral("A")},
        {"a joiner", QStringLiteral("\u200Dzoe"), QStringLiteral("Z")},
        {"a word joiner and spaces", QStringLiteral("\u2060 \u3000\t\nkai"), QStringLiteral("K")},
        {"a tag outside the basic plane", QString::fromUcs4(U"\U000E0001x"), QStringLiteral("X")},
        {"a whole grapheme after them", QStringLiteral("\u200Be\u0301t"), QStringLiteral("E\u0301")},
        {"nothing that draws", QStringLiteral("\u202E\u200B"), QStringLiteral("\u202E")},
        {"only a space", QStringLiteral(" "), QStringLiteral(" ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Avatar::initial(c.name), c.initial) << c.label;
}

TEST(AvatarTest, AnInitialOfThousandsOfJoinersOrMarksIsItsFirstCodePoint)
{
    const QString man = QString::fromUcs4(U"\U0001F468");
    // A single grapheme by the Unicode rules: 5001 emoji held together by 5000 joiners, which is 2
    // + 5000 * 3 = 15002 UTF-16 units. Taking the whole grapheme would make an initial of that
    // length.
    const QString chain = man + QString::fromUcs4(U"\u200D\U0001F468").repeated(5000);
    // Ten code points in 15 UTF-16 units. This and the flag below, seven code points in 14 units,
    // have to come back whole, so the cut for long graphemes must lie above them.
    const QString kiss = QString::fromUcs4(U"\U0001F468\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468\U0001F3FC");
    const QString flag = QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
    const struct {
        const char* label;
        QString name;
        QString initial;
    } cases[] = {
        {"a chain of joined emoji", chain + QStringLiteral("bob"), man},
        {"a letter under marks", QStringLiteral("a") + QString(20000, QChar(0x0301)), QStringLiteral("A")},
        {"a chain after a zero-width space", QStringLiteral("\u200B") + chain, man},
        {"only joiners", QString(20000, QChar(0x200D)), QStringLiteral("\u200D")},
        {"the longest emoji sequence", kiss + QStringLiteral("ann"), kiss},
        {"a subdivision flag", flag, flag},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Avatar::initial(c.name), c.initial) << c.label;
}

TEST(AvatarTest, PictureLoadsForTheCurrentUserAndReloadsOnChange)
{
    AvatarStoreFolder avatars;
    const UserID ann = UserID::random();
    const UserID bob = UserID::random();
    ASSERT_TRUE(redPicture(512, 512).save(avatars.fileOf(ann)));

    // The read starts with the view but ends on the event loop, which is why the next check waits
    // instead of looking at once.
    Avatar avatar(&avatars.store, QStringLiteral("ann"), 36, false, ann, std::nullopt, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return avatar.showsPicture(); }));
    EXPECT_EQ(avatar.accessibleDescription(), QStringLiteral("自定义头像"));
    // Another user without a picture: the default shows from the switch on.
    avatar.setUser(bob);
    // Checked before the event loop turns, so setUser itself has to drop ann's picture. Waiting
    // for bob's lookup would leave her face beside his name for a while.
    EXPECT_FALSE(avatar.showsPicture());
    QTest::qWait(0);
    // A group never shows a picture.
    Avatar group(&avatars.store, QStringLiteral("team"), 36, true, ann);
    // The group is given ann's ID, and her picture is in the store, so only the group flag keeps
    // it out.
    EXPECT_FALSE(group.showsPicture());
}

// The avatar view and the painted rows' pictures read one store: a picture that changes on disk
// reaches both, and a view of another store keeps what it showed.
TEST(AvatarTest, AChangedPictureReachesEveryViewOfThatUserOnTheStore)
{
    AvatarStoreFolder avatars;
    // Holds the same user with the same red picture in a second store, which is never told of a
    // change.
    AvatarStoreFolder elsewhere;
    const UserID ann = UserID::random();
    QImage blue(512, 512, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    for (const AvatarStoreFolder* folder : {&avatars, &elsewhere})
        writeAvatarFile(folder->fileOf(ann), encodedPicture(redPicture(512, 512), "PNG"));
    Avatar view(&avatars.store, QStringLiteral("ann"), 36, false, ann);
    Avatar other(&elsewhere.store, QStringLiteral("ann"), 36, false, ann);
    ConversationAvatarSource rows(nullptr, &avatars.store);
    const auto centre = [](const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
    // Grabs the painted widget instead of asking for its state, so a view that has the new picture
    // but did not repaint would fail.
    const auto shown = [&](Avatar& avatar) { return centre(avatar.grab().toImage()); };
    // The answer comes at once and may be null. This call is made to start the read; the wait
    // below asks again until the picture is there.
    rows.picture(ann);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.showsPicture() && other.showsPicture() && rows.picture(ann); }));
    EXPECT_EQ(centre(*rows.picture(ann)), QColor(Qt::red));

    writeAvatarFile(avatars.fileOf(ann), encodedPicture(blue, "PNG"));
    // Attached before pictureChanged, or the first signal, sent when the cached picture is
    // dropped, could be missed and the count would fall short of 2.
    QSignalSpy redrawn(&rows, &ConversationAvatarSource::changed);
    avatars.store.pictureChanged(ann);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(view) == QColor(Qt::blue); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.picture(ann) != nullptr; }));
    EXPECT_EQ(centre(*rows.picture(ann)), QColor(Qt::blue));
    EXPECT_GE(redrawn.count(), 2); // the cached picture dropped, then the new one read
    EXPECT_EQ(shown(other), QColor(Qt::red));
}

TEST(AvatarTest, OnlyFilesThatMeetTheAvatarRulesAreDecoded)
{
    const QByteArray png = encodedPicture(redPicture(512, 512), "PNG");
    // A valid picture padded after its end still decodes; only its size on disk differs.
    const QByteArray atLimit = png + QByteArray(4194304 - png.size(), '\0');
    // The JPEG has the right dimensions and is stored under a .png name, so only a look at the
    // content can refuse it.
    const struct {
        const char* name;
        QByteArray bytes;
        bool shown;
    } cases[] = {
        {"512x512 PNG", png, true},
        {"exactly 4 MiB", atLimit, true},
        {"one byte over 4 MiB", atLimit + QByteArray(1, '\0'), false},
        {"empty file", QByteArray(), false},
        {"511x512 PNG", encodedPicture(redPicture(511, 512), "PNG"), false},
        {"512x512 JPEG", encodedPicture(redPicture(512, 512), "JPEG"), false},
        {"not a picture", QByteArray("not a picture"), false},
    };
    AvatarStoreFolder avatars;
    for (const auto& c : cases) {
        // A new user for each case, so no result cached for an earlier one can answer.
        const UserID user = UserID::random();
        writeAvatarFile(avatars.fileOf(user), c.bytes);
        EXPECT_EQ(avatars.has(user), c.shown) << c.name;
    }
}

TEST(AvatarTest, TheCacheKeepsTheEightMostRecentlyUsedPicturesOfOneFolder)
{
    AvatarStoreFolder avatars;
    const QByteArray png = encodedPicture(redPicture(512, 512), "PNG");
    QList<UserID> users;
    // Nine users, one more than the cache holds.
    for (int i = 0; i < 9; ++i) {
        users.append(UserID::random());
        writeAvatarFile(avatars.fileOf(users.last()), png);
    }
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(avatars.has(users[i]));
    // A hit makes the first user the most recent, so the ninth pushes out the second.
    ASSERT_TRUE(avatars.has(users[0]));
    // From oldest to newest the cache now holds users 2, 3, 4, 5, 6, 7, 0 and 8; user 1 was the
    // oldest when the ninth came in.
    ASSERT_TRUE(avatars.has(users[8]));
    // With the files gone a picture can come only from memory, so each answer below shows whether
    // that user was still cached.
    for (const UserID& user : users)
        QFile::remove(avatars.fileOf(user));
    EXPECT_TRUE(avatars.has(users[0]));
    EXPECT_FALSE(avatars.has(users[1]));
    EXPECT_TRUE(avatars.has(users[8]));
    // Every hit hands out the whole picture and keeps it: the third view of one user got an
    // empty picture, drawn as a blank square.
    for (int hit = 0; hit < 3; ++hit) {
        const std::optional<QImage> picture = test::runTask(avatars.store.image(users[8]));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(512, 512)) << "hit " << hit;
    }

    // Naming the same folder again keeps the cache; another folder empties it.
    avatars.store.setDirectory(avatars.folder.path());
    EXPECT_TRUE(avatars.has(users[8]));
    test::TempFolder other;
    avatars.store.setDirectory(other.path());
    // Coming back does not bring the old entries back, and since the files were removed a new read
    // finds nothing.
    avatars.store.setDirectory(avatars.folder.path());
    EXPECT_FALSE(avatars.has(users[8]));
}

TEST(AvatarTest, APictureChangedWhileTheOldOneWasReadIsTheOneShown)
{
    AvatarStoreFolder avatars;
    const UserID user = UserID::random();
    QImage blue(512, 512, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    writeAvatarFile(avatars.fileOf(user), encodedPicture(redPicture(512, 512), "PNG"));
    // Held, the read cannot end before the request waits for it: a read already ended is not
    // waited for, and the request would end with the old picture before the change.
    test::ThreadPoolHold hold(&avatars.store.readers());
    // QCoro tasks start running when called, so the read is already queued behind the hold when
    // this line returns.
    QCoro::Task<std::optional<QImage>> earlier = avatars.store.image(user);
    ASSERT_FALSE(earlier.isReady());
    hold.release();
    // The old file is read, but the request resumes only on a later turn of the loop, after the change.
    avatars.store.readers().waitForDone();
    writeAvatarFile(avatars.fileOf(user), encodedPicture(blue, "PNG"));
    avatars.store.pictureChanged(user);
    const std::optional<QImage> reloaded = test::runTask(avatars.store.image(user));
    const std::optional<QImage> first = test::runTask(std::move(earlier));
    // Asked once the old request has ended, so it would show red if that late result had been put
    // in the cache over the new one.
    const std::optional<QImage> again = test::runTask(avatars.store.image(user));
    for (const auto& [name, picture] : {std::pair{"reloaded", &reloaded}, {"asked before the change", &first},
                                        {"asked again", &again}}) {
        ASSERT_TRUE(*picture) << name;
        EXPECT_EQ((*picture)->pixelColor(256, 256), QColor(Qt::blue)) << name;
    }
}
