/*
 * Paints sample pictures into a temporary directory, wraps them as attachment inputs and shoots
 * two sheets of image bubbles. A Sheet owns the frame and the thumbnail loader that its bubbles
 * share, and sets them in a row under their captions. The first sheet is shown, waited on until no
 * bubble has a load in flight, laid out again and shot. The second is laid out and shot without
 * being shown. The directory has to outlive both sheets, because the bubbles are given URLs of
 * files inside it.
 */
#include "tools/screenshot-tour/MediaTour.h"

#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "Tessarin/Design/DesignTokens.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace tessarin {

namespace {

// The sun's radius is a quarter of the shorter side, its centre at three fifths of the height, and
// the ground is painted last. At 1200 by 800 the radius is 200 around (600, 480), so the sun
// reaches down to 680 and the ground, which starts at 600, covers its lower part.
QUrl writeScene(const QTemporaryDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(255, 153, 102));
    sky.setColorAt(0.6, QColor(255, 94, 98));
    sky.setColorAt(1, QColor(60, 40, 90));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 230, 150));
    painter.setPen(Qt::NoPen);
    const int sun = std::min(size.width(), size.height()) / 4;
    painter.drawEllipse(QPoint(size.width() / 2, size.height() * 3 / 5), sun, sun);
    painter.fillRect(QRect(0, size.height() * 3 / 4, size.width(), size.height() / 4), QColor(30, 30, 60));
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return QUrl::fromLocalFile(path);
}

ImageAttachmentBubble::Inputs imageInputs(int blob, const QString& name, QSize size, bool outgoing)
{
    ImageAttachmentBubble::Inputs inputs;
    // The number is written as hex and padded to 32 digits, so 1 becomes thirty-one zeros and a 1.
    // Bubbles of the same picture still get different ids, as each caller passes its own number.
    inputs.attachment.blobId = QString::number(blob, 16).rightJustified(32, QLatin1Char('0'));
    inputs.attachment.sha256 = QStringLiteral("AAAA");
    inputs.attachment.size = 245'000;
    inputs.attachment.name = name;
    // The size is the caller's word and is not read from a file, so the broken and the absent
    // picture still come with proportions.
    inputs.attachment.w = size.width();
    inputs.attachment.h = size.height();
    inputs.name = name;
    inputs.outgoing = outgoing;
    AttachmentRecord record;
    record.name = name;
    record.size = inputs.attachment.size;
    // The record is ready in each case; the callers set the cases apart through the local URL, the
    // outgoing flag and stackedPreview.
    record.state = AttachmentState::ready;
    inputs.record = record;
    return inputs;
}

// Bubbles in a row, each under its caption, on the conversation's background.
class Sheet {
public:
    explicit Sheet(QSize size)
    {
        frame.resize(size);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, DesignTokens::contentBackground().resolve(Appearance::light));
        frame.setPalette(palette);
        frame.setAutoFillBackground(true);
    }
    void add(const QString& caption, ImageAttachmentBubble::Inputs inputs)
    {
        auto* label = new QLabel(caption, &frame);
        label->setStyleSheet(QStringLiteral("color: #888;"));
        inputs.thumbnails = &m_thumbnails;
        m_items.append({label, new ImageAttachmentBubble(std::move(inputs), &frame)});
    }
    // A column is at least 200 wide, and 24 separates it from the next: a bubble 120 wide moves x
    // on by 224, one 260 wide by 284. Only geometry is set here, so the call can be repeated.
    void layOut()
    {
        int x = 20;
        for (const Item& item : m_items) {
            item.label->setGeometry(x, 16, 250, 20);
            const QSize size = item.bubble->sizeForWidth(260);
            item.bubble->setGeometry(x, 44, size.width(), size.height());
            x += std::max(size.width(), 200) + 24;
        }
    }
    // This asks whether loads are still running, not how they ended, and an empty sheet counts as
    // settled.
    bool settled() const
    {
        return std::all_of(m_items.begin(), m_items.end(), [](const Item& item) { return item.bubble->loadsInFlight() == 0; });
    }
private:
    // Made before the frame and its bubbles, and so ends after them.
    LocalImageThumbnailLoader m_thumbnails;

public:
    QWidget frame;

private:
    struct Item {
        QLabel* label;
        ImageAttachmentBubble* bubble;
    };
    // Plain pointers: the labels and bubbles are children of the frame, which deletes them.
    QList<Item> m_items;
};

} // namespace

void shootMediaScreens(const TourShot& shoot)
{
    QTemporaryDir dir;
    const QSize wide(1200, 800), tall(600, 900);
    const QUrl landscape = writeScene(dir, QStringLiteral("sunset.png"), wide);
    const QUrl portrait = writeScene(dir, QStringLiteral("tower.png"), tall);
    const QString brokenPath = dir.filePath(QStringLiteral("broken.png"));
    QFile broken(brokenPath);
    if (broken.open(QIODevice::WriteOnly))
        broken.write("not a picture");
    // Closing writes the text out before a bubble tries to read it as a picture.
    broken.close();

    {
        Sheet sheet({1320, 340});
        auto sent = imageInputs(1, QStringLiteral("sunset.png"), wide, true);
        sent.localURL = landscape;
        sheet.add(QStringLiteral("横图（发出）"), sent);
        auto received = imageInputs(2, QStringLiteral("tower.png"), tall, false);
        received.localURL = portrait;
        sheet.add(QStringLiteral("竖图（收到）"), received);
        auto failed = imageInputs(3, QStringLiteral("broken.png"), wide, false);
        failed.localURL = QUrl::fromLocalFile(brokenPath);
        sheet.add(QStringLiteral("预览失败"), failed);
        // No local URL is set, and that alone makes this the bubble without a file.
        auto gone = imageInputs(4, QStringLiteral("gone.jpg"), wide, false);
        sheet.add(QStringLiteral("本机文件不在"), gone);
        auto stacked = imageInputs(5, QStringLiteral("sunset.png"), wide, false);
        stacked.localURL = landscape;
        stacked.stackedPreview = true;
        sheet.add(QStringLiteral("叠放卡片"), stacked);
        sheet.layOut();
        sheet.frame.show();
        tourWaitUntil([&] { return sheet.settled(); });
        // The bubbles are asked for their sizes once more now that the loads are over, so a size
        // that changed with its picture is followed in the shot.
        sheet.layOut();
        shoot(QStringLiteral("36-image-bubbles"), &sheet.frame);
    }
    {
        // Never shown, so nothing loads and the placeholders stay.
        Sheet sheet({560, 300});
        auto sent = imageInputs(6, QStringLiteral("sunset.png"), wide, true);
        sent.localURL = landscape;
        sheet.add(QStringLiteral("载入中（发出）"), sent);
        auto received = imageInputs(7, QStringLiteral("tower.png"), tall, false);
        received.localURL = portrait;
        sheet.add(QStringLiteral("载入中（收到）"), received);
        sheet.layOut();
        shoot(QStringLiteral("37-image-bubble-loading"), &sheet.frame);
    }
}

} // namespace tessarin
