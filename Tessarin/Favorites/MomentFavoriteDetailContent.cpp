/*
 * Reads a favorite's saved snapshot and builds widgets from it in one vertical column. The
 * constructor puts a progress row there and starts load(), which waits for the archive on another
 * thread and then ends in either show() or showError(); both hide that row and append below it.
 * The snapshot is also kept in m_snapshot, because a click on a tile comes later and openMedia()
 * builds the viewer's list from it. Paths inside the snapshot are relative, and resolve() turns
 * them into file URLs for both the tiles and the viewer.
 */
#include "Tessarin/Favorites/MomentFavoriteDetailContent.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Favorites/FavoriteLocalMediaThumbnail.h"
#include "Tessarin/Favorites/MomentFavoriteMediaSheet.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Platform/DateFormat/SkeletonDateFormatter.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Session/OffMainThread.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

namespace {

using Media = MomentFavoriteSnapshot::Media;

// One saved picture or video; a click opens the media viewer at it.
class MediaTile : public QAbstractButton {
public:
    MediaTile(FavoriteLocalMedia media, FavoriteLocalMediaThumbnail* pictures)
        : m_media(std::move(media)), m_pictures(pictures)
    {
        setFixedSize(MomentFavoriteDetailContent::tileSide, MomentFavoriteDetailContent::tileSide);
        setCursor(Qt::PointingHandCursor);
        // Any change repaints every tile, whichever picture it concerned. update() is overloaded,
        // so qOverload<>() picks the form without arguments.
        connect(pictures, &FavoriteLocalMediaThumbnail::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_pictures->paint(p, QRectF(rect()), m_media, this);
    }

private:
    FavoriteLocalMedia m_media;
    // Not owned; the detail widget is its parent and hands the same object to each tile.
    FavoriteLocalMediaThumbnail* m_pictures;
};

// A URL without a scheme, such as an empty one, is refused too.
bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

// Joins title, summary and host, one per line. Without a title the address takes its place, and
// without a host the address closes the card, so a link with neither title nor summary still gives
// two lines.
QString linkCardText(const MomentFavoriteSnapshot::Link& link)
{
    const QString address = labelPreview(link.url.toString());
    const QString title = link.title.value_or(QString());
    QStringList lines{title.isEmpty() ? address : shownText(title)};
    if (link.summary && !link.summary->isEmpty())
        lines.append(shownText(*link.summary));
    lines.append(link.url.host().isEmpty() ? address : link.url.host());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

MomentFavoriteDetailContent::MomentFavoriteDetailContent(AppModel* model, FavoriteRecord favorite,
                                                         LocalImageThumbnailLoader* thumbnails, QWidget* parent)
    : QWidget(parent), m_model(model), m_favorite(std::move(favorite)),
      m_pictures(new FavoriteLocalMediaThumbnail(thumbnails, this)),
      m_column(new QVBoxLayout(this)), m_loading(new QWidget(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    auto* row = new QHBoxLayout(m_loading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Spinner(16, m_loading));
    const QString reading = tr("正在读取收藏…");
    row->addWidget(plainLabel(reading, Typography::font(Typography::Style::callout), DesignTokens::secondaryLabel()));
    row->addStretch(1);
    m_loading->setAccessibleName(reading);
    m_column->addWidget(m_loading);
    // Comes last because the coroutine runs at once up to its first wait: with no local copy,
    // showError() has already used the column and the progress row before the constructor returns.
    load();
}

QCoro::Task<void> MomentFavoriteDetailContent::load()
{
    // The widget can be destroyed during the wait below. After it, members are reached through
    // this pointer only, never through `this`.
    QPointer<MomentFavoriteDetailContent> self(this);
    if (!m_model || !m_favorite.localPath) {
        // Means that loading has ended, not that it succeeded; the failure paths set it as well.
        m_loaded = true;
        showError(tr("收藏副本不可用"));
        co_return;
    }
    const MomentFavoriteArchive archive(m_model->favoritesArchiveRoot());
    const QString path = *m_favorite.localPath;
    std::optional<MomentFavoriteSnapshot> snapshot;
    try {
        // Captures copies, since the lambda runs on another thread and must not reach into the
        // widget.
        auto read = [archive, path] { return archive.loadSnapshot(path); };
        QCoro::Task<MomentFavoriteSnapshot> reading = offMainThread(std::move(read));
        snapshot.emplace(co_await std::move(reading));
    } catch (const std::exception&) {
        snapshot.reset(); // why it failed is not shown
    }
    if (!self)
        co_return;
    self->m_loaded = true;
    if (!snapshot) {
        self->showError(tr("收藏副本读取失败"));
        co_return;
    }
    self->m_snapshot = snapshot;
    self->show(*snapshot);
}

// m_body stays null when the favorite has no text of its own, so bodyLabel() may return null
// beside a valid errorLabel().
void MomentFavoriteDetailContent::showError(const QString& text)
{
    m_loading->hide();
    m_error = text;
    m_errorLabel = plainLabel(text, Typography::font(Typography::Style::callout), DesignTokens::secondaryLabel());
    m_column->addWidget(m_errorLabel);
    const QString body = m_favorite.body.value_or(QString());
    if (body.isEmpty())
        return;
    m_body = plainLabel(shownText(body), Typography::font(Typography::Style::body), DesignTokens::primaryLabel());
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_column->addWidget(m_body);
}

// Gives nothing when the model is gone, the favorite has no local copy or fileURL() throws;
// callers then leave out that one medium and go on with the rest.
std::optional<QUrl> MomentFavoriteDetailContent::resolve(const QString& relativePath) const
{
    if (!m_model || !m_favorite.localPath)
        return std::nullopt;
    try {
        return QUrl::fromLocalFile(MomentFavoriteArchive(m_model->favoritesArchiveRoot()).fileURL(*m_favorite.localPath, relativePath));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void MomentFavoriteDetailContent::show(const MomentFavoriteSnapshot& snapshot)
{
    m_loading->hide();
    const ColorToken& primary = DesignTokens::primaryLabel();
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    auto* header = new QHBoxLayout;
    QLabel* author = plainLabel(shownText(snapshot.authorName()), Typography::font(Typography::Style::headline), primary);
    author->setMinimumWidth(0);
    // Ignored drops the label's size hint, so a long name cannot force the detail wider. The
    // stretch below gives it whatever width the time leaves.
    author->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(author, 1);
    const SkeletonDateFormatter formatter(QStringLiteral("yMMMdjmm"));
    m_time = plainLabel(formatter.format(QDateTime::fromMSecsSinceEpoch(snapshot.createdAt())),
                        Typography::font(Typography::Style::caption), secondary);
    header->addWidget(m_time);
    m_column->addLayout(header);
    if (!snapshot.text().isEmpty()) {
        QLabel* text = plainLabel(shownText(snapshot.text()), Typography::systemFont(14), primary);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_column->addWidget(text);
    }
    // A saved link of another scheme is not offered.
    if (const std::optional<MomentFavoriteSnapshot::Link>& link = snapshot.link(); link && isWebLink(link->url)) {
        m_link = plainLabel(linkCardText(*link), Typography::systemFont(12), secondary);
        m_link->setWordWrap(true);
        m_link->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A label does not fill its background by default; this makes it paint the Window colour
        // set on the next line.
        m_link->setAutoFillBackground(true);
        setTokenColor(m_link, QPalette::Window, DesignTokens::subtleFill(), this);
        m_link->setMargin(12);
        m_column->addWidget(m_link);
    }
    if (snapshot.media().isEmpty())
        return;
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    // Counts tiles placed, not media seen, so a skipped medium leaves no hole. With five media and
    // the second unresolved, the fifth gets index 3 and lands in row 1, column 0.
    int index = 0;
    for (const Media& medium : snapshot.media()) {
        const std::optional<QUrl> file = resolve(medium.relativePath);
        if (!file)
            continue;
        FavoriteLocalMedia media;
        media.kind = medium.kind;
        media.url = *file;
        if (medium.posterRelativePath)
            media.posterURL = resolve(*medium.posterRelativePath);
        auto* tile = new MediaTile(media, m_pictures);
        tile->setAccessibleName(medium.kind == Media::Kind::video ? tr("查看收藏的视频") : tr("查看收藏的图片"));
        // Copied for the lambda, which outlives the loop. The same path is the id openMedia()
        // gives each viewer item, and that is how the clicked one is selected.
        const QString id = medium.relativePath;
        connect(tile, &QAbstractButton::clicked, this, [this, id] { openMedia(id); });
        m_tiles.append(tile);
        grid->addWidget(tile, index / 3, index % 3);
        ++index;
    }
    // Tiles fill columns 0 to 2; the empty fourth column takes the spare width and keeps them
    // together at the leading edge.
    grid->setColumnStretch(3, 1);
    m_column->addLayout(grid);
}

// Null before the first opening and again once the sheet is deleted, as m_sheet is a QPointer.
MomentFavoriteMediaSheet* MomentFavoriteDetailContent::mediaSheet() const
{
    return m_sheet;
}

void MomentFavoriteDetailContent::openMedia(const QString& relativePath)
{
    if (!m_snapshot)
        return;
    QList<MomentPreviewMedia> items;
    for (const Media& medium : m_snapshot->media()) {
        const std::optional<QUrl> file = resolve(medium.relativePath);
        if (!file)
            continue;
        items.append({medium.relativePath, *file,
                      medium.kind == Media::Kind::video ? MomentPreviewMedia::Kind::video : MomentPreviewMedia::Kind::image});
    }
    // An earlier sheet is asked to leave before its pointer is replaced.
    if (m_sheet)
        m_sheet->reject();
    auto* sheet = new MomentFavoriteMediaSheet(items, relativePath, window());
    // The sheet is a child of the window, so without this each closed one would stay alive until
    // the window ends.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    m_sheet = sheet;
    sheet->open();
}

} // namespace tessarin
