#include "Tessarin/Favorites/MomentFavoriteDetailContent.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Favorites/FavoriteLocalMediaThumbnail.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/FavoriteActionError.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Session/OffMainThread.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// One saved picture or video; a click opens its file.
class MediaTile : public QAbstractButton {
public:
    MediaTile(FavoriteLocalMedia media, FavoriteLocalMediaThumbnail* pictures)
        : m_media(std::move(media)), m_pictures(pictures)
    {
        setFixedSize(MomentFavoriteDetailContent::tileSide, MomentFavoriteDetailContent::tileSide);
        setCursor(Qt::PointingHandCursor);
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
    FavoriteLocalMediaThumbnail* m_pictures;
};

} // namespace

MomentFavoriteDetailContent::MomentFavoriteDetailContent(AppModel* model, FavoriteRecord favorite, QWidget* parent)
    : QWidget(parent), m_model(model), m_favorite(std::move(favorite)), m_pictures(new FavoriteLocalMediaThumbnail(this)),
      m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    load();
}

QCoro::Task<void> MomentFavoriteDetailContent::load()
{
    QPointer<MomentFavoriteDetailContent> self(this);
    std::optional<MomentFavoriteSnapshot> snapshot;
    if (m_model && m_favorite.localPath) {
        const MomentFavoriteArchive archive(m_model->favoritesArchiveRoot());
        const QString path = *m_favorite.localPath;
        try {
            auto read = [archive, path] { return archive.loadSnapshot(path); };
            QCoro::Task<MomentFavoriteSnapshot> reading = offMainThread(std::move(read));
            snapshot.emplace(co_await std::move(reading));
        } catch (const std::exception&) {
        }
    }
    if (!self)
        co_return;
    self->m_loaded = true;
    if (!snapshot) {
        self->m_unavailable =
            plainLabel(FavoriteActionError(FavoriteActionError::Kind::missingMoment).description(),
                       Typography::font(Typography::Style::callout), DesignTokens::secondaryLabel().in(self));
        self->m_column->addWidget(self->m_unavailable);
        co_return;
    }
    self->m_snapshot = snapshot;
    self->show(*snapshot);
}

void MomentFavoriteDetailContent::show(const MomentFavoriteSnapshot& snapshot)
{
    const ColorToken& primary = DesignTokens::primaryLabel();
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    m_column->addWidget(plainLabel(snapshot.authorName(), Typography::systemFont(14, QFont::DemiBold), DesignTokens::nameLink()));
    if (!snapshot.text().isEmpty()) {
        QLabel* text = plainLabel(snapshot.text(), Typography::systemFont(14), primary);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_column->addWidget(text);
    }
    if (const std::optional<MomentFavoriteSnapshot::Link>& link = snapshot.link()) {
        const QString title = link->title.value_or(QString());
        QLabel* card = plainLabel(title.isEmpty() ? link->url.toString() : title + QLatin1Char('\n') + link->url.toString(),
                                  Typography::systemFont(12), secondary);
        card->setWordWrap(true);
        card->setTextInteractionFlags(Qt::TextSelectableByMouse);
        card->setAutoFillBackground(true);
        QPalette fill = card->palette();
        fill.setColor(QPalette::Window, DesignTokens::cardSurface().in(this));
        card->setPalette(fill);
        card->setMargin(8);
        m_column->addWidget(card);
    }
    if (!snapshot.media().isEmpty() && m_model && m_favorite.localPath) {
        auto* grid = new QGridLayout;
        grid->setSpacing(6);
        const MomentFavoriteArchive archive(m_model->favoritesArchiveRoot());
        int index = 0;
        for (const MomentFavoriteSnapshot::Media& medium : snapshot.media()) {
            FavoriteLocalMedia media;
            media.kind = medium.kind;
            try {
                media.url = QUrl::fromLocalFile(archive.fileURL(*m_favorite.localPath, medium.relativePath));
                if (medium.posterRelativePath)
                    media.posterURL = QUrl::fromLocalFile(archive.fileURL(*m_favorite.localPath, *medium.posterRelativePath));
            } catch (const std::exception&) {
                continue; // the archive checked these paths when it read the copy
            }
            auto* tile = new MediaTile(media, m_pictures);
            tile->setAccessibleName(medium.name.value_or(QFileInfo(media.url.toLocalFile()).fileName()));
            QPointer<AppModel> model = m_model;
            const QUrl file = media.url;
            connect(tile, &QAbstractButton::clicked, this, [model, file] {
                if (model)
                    model->openAttachmentFile(file);
            });
            m_tiles.append(tile);
            grid->addWidget(tile, index / 3, index % 3);
            ++index;
        }
        grid->setColumnStretch(3, 1);
        m_column->addLayout(grid);
    }
}

} // namespace tessarin
