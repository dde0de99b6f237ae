/*
 * Turns a group notice into one line of text and paints it wrapped and centred. The line is built
 * in refresh, at construction and again when the model signals a change of contacts, identity or
 * directory names, and is kept in m_line; measuring and painting only read it. Without a line the
 * row hides and its height is 0. Measuring and painting must use the same font, padding and
 * wrapping, or the text would no longer fit its row.
 */
#include "Tessarin/Contacts/GroupNoticeRow.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/Messaging/GroupSystemText.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QCoreApplication>
#include <QPainter>

namespace tessarin {

namespace {
constexpr int sidePadding = 20;
constexpr int verticalPadding = 8;

// The templates, for the translation tools; they are looked up by their Chinese text.
[[maybe_unused]] constexpr const char* templates[] = {
    QT_TRANSLATE_NOOP("GroupNoticeRow", "你"),
    QT_TRANSLATE_NOOP("GroupNoticeRow", "、"),
    QT_TRANSLATE_NOOP("GroupNoticeRow", "你创建了群聊"),
    QT_TRANSLATE_NOOP("GroupNoticeRow", "%@邀请你加入了群聊"),
    QT_TRANSLATE_NOOP("GroupNoticeRow", "%@邀请%@加入了群聊"),
    QT_TRANSLATE_NOOP("GroupNoticeRow", "你被%@移出了群聊"),
    QT_TRANSLATE_NOOP("GroupNoticeRow", "%@将%@移出了群聊"),
    QT_TRANSLATE_NOOP("GroupNoticeRow", "%@修改群名为“%@”"),
    QT_TRANSLATE_NOOP("GroupNoticeRow", "%@将%@设为管理员"),
};

QFont lineFont()
{
    return Typography::font(Typography::Style::caption);
}
} // namespace

GroupNoticeRow::GroupNoticeRow(AppModel* model, MessageRecord message, QWidget* parent)
    : QWidget(parent), m_model(model), m_message(std::move(message))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_model) {
        connect(m_model, &AppModel::contactsChanged, this, &GroupNoticeRow::refresh);
        connect(m_model, &AppModel::identityChanged, this, &GroupNoticeRow::refresh);
        connect(m_model, &AppModel::directoryNamesChanged, this, &GroupNoticeRow::refresh);
    }
    refresh();
}

QString GroupNoticeRow::localize(const QString& key)
{
    // The Chinese text is itself the lookup key, and translate returns it unchanged when no
    // translation is found.
    const QByteArray utf8 = key.toUtf8();
    return QCoreApplication::translate("GroupNoticeRow", utf8.constData());
}

std::optional<QString> GroupNoticeRow::line(const AppModel* model, const MessageRecord& message)
{
    const std::optional<GroupNotice> notice = groupNotice(message);
    return notice ? line(model, *notice) : std::nullopt;
}

std::optional<QString> GroupNoticeRow::line(const AppModel* model, const GroupNotice& notice)
{
    // Without an identity there is no telling which user the line should call “你”, so there is no
    // line.
    if (!model || !model->identity())
        return std::nullopt;
    // Each name stands in the line in its own direction: a peer's override would turn the line around.
    const auto name = [model](const UserID& user) { return isolated(model->displayName(user)); };
    // A copy, because the group name is replaced for display while the caller's notice stays as it
    // is.
    GroupNotice shown = notice;
    if (shown.name)
        shown.name = isolated(visibleName(*shown.name));
    // A group name is the peer's text of any length, and a wrapping label lays it out several
    // times a pass: the line is cut as previews are.
    return labelPreview(
        GroupSystemText::render(model->identity()->userID, name, QLocale(), &GroupNoticeRow::localize, shown));
}

void GroupNoticeRow::refresh()
{
    m_line = line(m_model, m_message);
    setAccessibleName(m_line.value_or(QString()));
    setVisible(m_line.has_value());
    // New names can wrap to another number of lines, so the layout is asked to measure again as
    // well as the row to repaint.
    updateGeometry();
    update();
}

int GroupNoticeRow::heightForWidth(int width) const
{
    if (!m_line)
        return 0;
    // At a width of 240 the text wraps at 200. Widths of 40 or less would leave nothing, so at
    // least 1 is kept. The 10000 only gives the box room to grow downwards.
    const QRect bounds = QFontMetrics(lineFont()).boundingRect(QRect(0, 0, std::max(1, width - 2 * sidePadding), 10000),
                                                               Qt::AlignHCenter | Qt::TextWordWrap, *m_line);
    return bounds.height() + 2 * verticalPadding;
}

QSize GroupNoticeRow::sizeHint() const
{
    // The hint measures at the current width but never under 200, so a row that is still narrow
    // does not ask for the height of a very thin column.
    const int width = std::max(200, this->width());
    return {width, heightForWidth(width)};
}

void GroupNoticeRow::paintEvent(QPaintEvent*)
{
    if (!m_line)
        return;
    QPainter p(this);
    p.setFont(lineFont());
    p.setPen(DesignTokens::secondaryLabel().in(this));
    // Names and the line itself are plain text.
    p.drawText(rect().adjusted(sidePadding, verticalPadding, -sidePadding, -verticalPadding),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *m_line);
}

} // namespace tessarin
