/*
 * Shows mention candidates as a scrolling column of rows and reports the row that was pressed.
 * setCandidates stores the list and the highlighted id, then rebuild replaces the row widgets and
 * fits the list's height to them. A row's highlight is fixed when it is built, so moving the
 * highlight also means a rebuild. None of the widgets set up here takes the focus, which leaves
 * typing where it was.
 */
#include "Tessarin/Chat/Composer/MentionPicker.h"

#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace tessarin {

namespace {
constexpr int listPadding = 6;
constexpr double corner = 6;
} // namespace

// One candidate: avatar and display name, tinted while highlighted; never takes the focus.
class MentionPicker::Row : public QWidget {
public:
    // The row starts as a child of the picker and is moved into the column by rebuild. The picker
    // stays the widget whose appearance the label's colour follows.
    Row(const ContactRecord& candidate, bool highlighted, MentionPicker* picker)
        : QWidget(picker)
        , m_candidate(candidate)
        , m_highlighted(highlighted)
        , m_picker(picker)
    {
        setFocusPolicy(Qt::NoFocus);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
        layout->setSpacing(6);
        const QString name = candidate.displayName();
        layout->addWidget(new Avatar(picker->m_avatarStore, name, 18, false, candidate.userID, std::nullopt, false, this));
        auto* label = new QLabel(name, this);
        label->setTextFormat(Qt::PlainText);
        label->setFocusPolicy(Qt::NoFocus);
        label->setPalette(palette());
        // Written again on a switch of appearance: a style sheet keeps the colour it was written with.
        followAppearance(label, picker, [label, picker](Appearance) {
            label->setStyleSheet(
                QStringLiteral("color: %1;").arg(DesignTokens::primaryLabel().in(picker).name(QColor::HexArgb)));
        });
        layout->addWidget(label);
        layout->addStretch(1);
        // The highlight is visible only as a tint, so the accessible description states it in
        // words as well.
        setAccessibleName(name);
        if (highlighted)
            setAccessibleDescription(tr("已选择"));
    }

    const ContactRecord& candidate() const { return m_candidate; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Without the highlight nothing is painted, and the picker's own panel shows through.
        if (!m_highlighted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = DesignTokens::brandGreen().in(this);
        tint.setAlphaF(0.15);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), corner, corner);
        painter.fillPath(shape, tint);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The handler gets a copy on the stack, which stays valid even if setCandidates replaces
        // the rows, and with them m_candidate, during the call.
        const ContactRecord candidate = m_candidate;
        if (m_picker->onSelect)
            m_picker->onSelect(candidate);
    }

private:
    ContactRecord m_candidate;
    bool m_highlighted;
    MentionPicker* m_picker;
};

// The column has no parent until setWidget gives it to the scroll area, which then owns it. It
// must be created before its layout and the empty label, as both are built on it.
MentionPicker::MentionPicker(ProfileAvatarStore* avatarStore, QWidget* parent)
    : QWidget(parent)
    , m_avatarStore(avatarStore)
    , m_list(new QScrollArea(this))
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column))
    , m_empty(new QLabel(tr("没有匹配的成员"), m_column))
{
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("提及成员"));
    setMaximumWidth(maximumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    layout->addWidget(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the column leave their backgrounds unfilled, so the rounded panel from
    // paintEvent shows behind the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(3);
    m_empty->setFont(Typography::font(Typography::Style::caption));
    m_empty->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    setTokenColor(m_empty, QPalette::WindowText, DesignTokens::secondaryLabel());
    m_columnLayout->addWidget(m_empty);
    // The stretch takes up spare height and keeps the rows at the top. rebuild inserts rows from
    // index 0, so the empty label and this stretch stay last.
    m_columnLayout->addStretch(1);
    m_list->setWidget(m_column);
    rebuild();
}

// An unchanged call returns early, so repeated calls cost no rebuild. A new list with the same
// highlight is rebuilt without scrolling to it; a highlight that moved to an id outside the list
// scrolls nowhere.
void MentionPicker::setCandidates(const std::vector<ContactRecord>& candidates, const std::optional<UserID>& selectedID)
{
    const bool highlightMoved = selectedID != m_selectedID;
    if (candidates == m_candidates && !highlightMoved)
        return;
    m_candidates = candidates;
    m_selectedID = selectedID;
    rebuild();
    if (!highlightMoved || !selectedID)
        return;
    for (QWidget* row : m_rows)
        if (static_cast<Row*>(row)->candidate().userID == *selectedID) {
            // Lay the new rows out first, so the row's place and the viewport are known.
            layout()->activate();
            m_columnLayout->activate();
            m_list->ensureWidgetVisible(row, 0, 0);
        }
}

void MentionPicker::rebuild()
{
    // Deleting a widget also takes it out of its layout, so the column holds just the label and
    // the stretch when the new rows go in.
    for (QWidget* row : m_rows)
        delete row;
    m_rows.clear();
    m_empty->setVisible(m_candidates.empty());
    int index = 0;
    for (const ContactRecord& candidate : m_candidates) {
        auto* row = new Row(candidate, m_selectedID && *m_selectedID == candidate.userID, this);
        row->setParent(m_column);
        m_columnLayout->insertWidget(index++, row);
        // A child added to a parent that is already on screen stays hidden until it is shown
        // explicitly.
        row->setVisible(true);
        m_rows.append(row);
    }
    m_column->adjustSize();
    const int content = m_column->sizeHint().height();
    // The list is as tall as its content up to maximumListHeight: content of 90 gives 90, content
    // of 200 gives 144 and scrolls.
    m_list->setFixedHeight(std::min(content, maximumListHeight));
    updateGeometry();
}

QSize MentionPicker::sizeHint() const
{
    // The list's fixed height plus the padding above and below: a full list of 144 asks for 156.
    return {maximumWidth, m_list->height() + 2 * listPadding};
}

void MentionPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset centres the one pixel outline on the pixel grid, so it is sharp and is
    // not cut off at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
    painter.fillPath(shape, DesignTokens::panelBackground().in(this));
    QColor hairline = DesignTokens::primaryLabel().in(this);
    hairline.setAlphaF(0.06);
    painter.setPen(QPen(hairline, 1));
    painter.drawPath(shape);
}

} // namespace tessarin
