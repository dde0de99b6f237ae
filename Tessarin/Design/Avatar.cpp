#include "Tessarin/Design/Avatar.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ProfileAvatarStore.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <cmath>

namespace tessarin {

Avatar::Avatar(ProfileAvatarStore* avatarStore, const QString& name, double size, bool isGroup,
               std::optional<UserID> userID, std::optional<double> corner, bool announcesAvatar, QWidget* parent)
    : QWidget(parent), m_avatarStore(avatarStore), m_name(name), m_size(size), m_isGroup(isGroup), m_userID(userID), m_corner(corner.value_or(5)),
      m_announces(announcesAvatar), m_initials(std::make_unique<ShapedLineCache>(1))
{
    setFixedSize(sizeHint());
    if (m_avatarStore)
        connect(m_avatarStore, &ProfileAvatarStore::avatarDidChange, this, [this](const QString& hex) {
            if (m_userID && m_userID->hex() == hex)
                loadImage();
        });
    updateAccessibility();
    loadImage();
}

Avatar::~Avatar() = default;

QSize Avatar::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void Avatar::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void Avatar::setUser(std::optional<UserID> userID)
{
    if (userID == m_userID)
        return;
    m_userID = userID;
    loadImage();
    update();
}

void Avatar::setGroup(bool isGroup)
{
    m_isGroup = isGroup;
    update();
}

bool Avatar::showsPicture() const
{
    return !m_isGroup && m_loadedUserID == m_userID && m_image.has_value();
}

namespace {
// Direction controls, zero-width characters and other format characters draw nothing, nor does
// whitespace: a name that starts with one would show a blank avatar.
bool drawsNothing(QStringView grapheme)
{
    for (const char32_t codePoint : grapheme.toUcs4()) {
        if (QChar::category(codePoint) != QChar::Other_Format && !QChar::isSpace(codePoint))
            return false;
    }
    return true;
}

// The longest emoji sequence a font draws as one takes some twenty UTF-16 units. A character
// longer than this is a chain of thousands of joiners or marks from a name, and shaping it took
// most of a second at every paint of a painted row: its first code point stands for it.
constexpr qsizetype longestDrawnCharacter = 32;

QString shownInitial(QStringView grapheme)
{
    if (grapheme.size() > longestDrawnCharacter)
        grapheme = grapheme.first(grapheme.front().isHighSurrogate() && grapheme.at(1).isLowSurrogate() ? 2 : 1);
    return grapheme.toString().toUpper();
}
} // namespace

QString Avatar::initial(const QString& name)
{
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    std::optional<QStringView> first;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > start; start = end, end = finder.toNextBoundary()) {
        const QStringView grapheme = QStringView(name).sliced(start, end - start);
        if (!first)
            first = grapheme;
        if (!drawsNothing(grapheme))
            return shownInitial(grapheme);
    }
    // Nothing in the name draws: its first grapheme as it stands.
    return first ? shownInitial(*first) : name.left(1).toUpper();
}

void Avatar::loadImage()
{
    const quint64 generation = ++m_loadGeneration;
    if (m_isGroup || !m_userID || !m_avatarStore) {
        m_image.reset();
        m_loadedUserID.reset();
        updateAccessibility();
        return;
    }
    runLoad(generation, m_userID);
}

QCoro::Task<void> Avatar::runLoad(quint64 generation, std::optional<UserID> user)
{
    QPointer<Avatar> self(this);
    QCoro::Task<std::optional<QImage>> loading = m_avatarStore->image(*user);
    const std::optional<QImage> image = co_await std::move(loading);
    // A newer load, or the view's end, makes this result stale.
    if (!self || self->m_loadGeneration != generation)
        co_return;
    self->m_image = image;
    self->m_loadedUserID = user;
    self->updateAccessibility();
    self->update();
}

void Avatar::updateAccessibility()
{
    if (!m_announces) {
        setAccessibleName({});
        setAccessibleDescription({});
        return;
    }
    setAccessibleName(tr("头像"));
    setAccessibleDescription(m_image ? tr("自定义头像") : tr("默认头像"));
}

void Avatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paint(painter, box, m_name, m_isGroup, showsPicture() ? &*m_image : nullptr, m_corner, m_initials.get());
}

void Avatar::paint(QPainter& painter, const QRectF& box, const QString& name, bool isGroup, const QImage* picture,
                   double corner, ShapedLineCache* initials)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, corner, corner);
    if (picture && !isGroup) {
        painter.setClipPath(clip, Qt::IntersectClip);
        const QSizeF scaled = QSizeF(picture->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter.drawImage(target, *picture);
        painter.restore();
        return;
    }
    painter.fillPath(clip, DesignTokens::defaultAvatarColor(name));
    const double glyph = box.width() * 0.42;
    if (isGroup) {
        const QRectF square(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph);
        AppIconView::paint(painter, square, AppIcon::group, AppIconVariant::filled, Qt::white);
    } else {
        painter.setPen(Qt::white);
        const QFont font = Typography::systemFont(glyph, QFont::Medium);
        const QString shown = initial(name);
        // drawText stacks the lines around a line break; the kept line stays one line.
        if (initials && !shown.contains(QLatin1Char('\n'))) {
            initials->drawCentred(painter, font, shown, box);
        } else {
            painter.setFont(font);
            painter.drawText(box, Qt::AlignCenter, shown);
        }
    }
    painter.restore();
}

} // namespace tessarin
