/*
 * Shows the groups shared with one contact as a foldable list. load starts a coroutine that awaits
 * the loader, stores the result or the failure, and calls rebuild, which derives the whole display
 * from the stored groups, the failure flag and the fold flag. A click on the count row flips the
 * fold flag and takes the same way through rebuild. Because the task is cancelled with the widget,
 * a late result is dropped instead of shown.
 */
#include "Tessarin/Contacts/ContactSharedGroupsSection.h"

#include "Tessarin/Contacts/ContactCardRows.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

// A shared group's name in at most two lines, as tall as the lines it shows: a name comes from the
// group's members, of any length, and a wrapping label in a row button got the height of one line.
class GroupTitle : public TokenLabel {
public:
    GroupTitle(QString title, const QFont& font, const ColorToken& token)
        : TokenLabel({}, font, token), m_title(std::move(title))
    {
        // With this minimum and the ignored horizontal policy, a long title cannot widen the row;
        // the layout decides the width and the text is wrapped to fit it.
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The label has no width from a row yet, so this first wrapping is provisional;
        // resizeEvent repeats it once the layout has set the width.
        relayoutLines();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        TokenLabel::resizeEvent(event);
        // relayoutLines sets the height, which causes a resize event of its own. Reacting to the
        // width alone keeps that event from wrapping the same text again.
        if (event->oldSize().width() != width())
            relayoutLines();
    }

private:
    void relayoutLines()
    {
        const QStringList lines =
            wrappedLines(m_title, font(), std::max(1, contentsRect().width()),
                         {.maxLines = 2, .lastLine = LineWrapping::LastLine::ellipsisAdded});
        // The lines are already cut to the width, so they are joined with hard breaks and the
        // label has no wrapping left to do.
        setText(lines.join(QLatin1Char('\n')));
        const QMargins margins = contentsMargins();
        // An empty title still gets the height of one line. With a line spacing of 15 and no
        // margins, one line gives 15 and two give 30.
        setFixedHeight(int(std::max<qsizetype>(1, lines.size())) * fontMetrics().lineSpacing() + margins.top() +
                       margins.bottom());
        // A button is as tall as its own text, not as the row it holds: the row is made as tall.
        if (QWidget* row = parentWidget(); row && row->layout()) {
            // A layout caches its sizes, so it is invalidated before its minimum is read;
            // otherwise the row would keep the height of the former line count.
            row->layout()->invalidate();
            row->setMinimumHeight(row->layout()->minimumSize().height());
        }
    }

    // The uncut title. The label's own text may end in an ellipsis, so a wider row has to be
    // wrapped from this one.
    QString m_title;
};

} // namespace

ContactSharedGroupsSection::ContactSharedGroupsSection(Loader loader, UserID contact, QWidget* parent)
    : QWidget(parent), m_loader(std::move(loader)), m_contact(contact), m_task(newTask())
{
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    const QFont small = Typography::systemFont(12);
    auto* groups = new QVBoxLayout(this);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(8);
    m_loading = new QWidget;
    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->addWidget(plainLabel(tr("共同群聊"), small, secondary));
    loadingRow->addStretch(1);
    m_state = plainLabel(tr("读取中…"), small, secondary);
    loadingRow->addWidget(m_state);
    groups->addWidget(m_loading);
    // Set by the call below, which takes the pointer by reference and fills it with the layout
    // inside the button.
    QHBoxLayout* toggleLine = nullptr;
    m_toggle = contactCardRowButton(toggleLine);
    toggleLine->addWidget(letClicksThrough(plainLabel(tr("共同群聊"), small, secondary)));
    toggleLine->addStretch(1);
    m_count = letClicksThrough(plainLabel({}, small, secondary));
    toggleLine->addWidget(m_count);
    m_chevron = letClicksThrough(new AppIconView(AppIcon::chevronRight, AppIconVariant::outline, 12));
    toggleLine->addWidget(m_chevron);
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_showing = !m_showing;
        rebuild();
    });
    groups->addWidget(m_toggle);
    m_caption = plainLabel({}, Typography::systemFont(10), contactCardTertiary(this));
    groups->addWidget(m_caption);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(4);
    groups->addLayout(m_rows);
    // The tertiary shade follows no token of its own; the card may stay open across a switch
    // between light and dark.
    followAppearance(this, this, [this](Appearance) {
        m_chevron->setColor(contactCardTertiary(this));
        setContactCardTextColor(m_caption, contactCardTertiary(this));
    });
    // With no groups stored yet, this shows the loading row and hides the count row and the
    // caption.
    rebuild();
}

ContactSharedGroupsSection::~ContactSharedGroupsSection()
{
    // The coroutine may still be waiting; it holds the task itself and sees the cancellation when
    // it resumes.
    cancelTask(m_task);
}

void ContactSharedGroupsSection::load()
{
    // The returned task is dropped on purpose of not waiting: a QCoro coroutine starts at once and
    // runs on without its Task object.
    run(m_task);
}

QCoro::Task<void> ContactSharedGroupsSection::run(TaskHandle task)
{
    QPointer<ContactSharedGroupsSection> self(this);
    std::optional<ContactSharedGroups> groups;
    try {
        // The call stands inside the try as well, so a loader that throws before its first wait
        // ends in the same failure state.
        QCoro::Task<ContactSharedGroups> loading = m_loader(m_contact, task);
        groups = co_await std::move(loading);
    } catch (const std::exception&) {
        groups.reset();
    }
    // The section may have been destroyed during the wait, so self is tested before a member is
    // touched. The task is a parameter kept in the coroutine's frame and can be read either way.
    if (!self || task->isCancelled())
        co_return;
    // A failed load also clears groups shown earlier, so the loading row returns with the failure
    // text.
    self->m_groups = groups;
    self->m_failed = !groups.has_value();
    self->rebuild();
}

void ContactSharedGroupsSection::rebuild()
{
    // takeAt hands over the layout item, and the item does not own its widget; both have to be
    // deleted or old buttons would stay on the card.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_loading->setVisible(!m_groups);
    m_toggle->setVisible(m_groups.has_value());
    m_caption->setVisible(m_groups.has_value());
    if (!m_groups) {
        m_state->setText(m_failed ? tr("暂不可用") : tr("读取中…"));
        return;
    }
    const int count = int(m_groups->groups.size());
    m_count->setText(tr("%1 个").arg(count));
    m_toggle->setAccessibleName(tr("共同群聊，已同步 %1 个").arg(count));
    // With no shared groups there is nothing to unfold, so the row shows "0 个" and cannot be
    // clicked.
    m_toggle->setEnabled(count > 0);
    m_chevron->setIcon(m_showing ? AppIcon::chevronDown : AppIcon::chevronRight, AppIconVariant::outline);
    m_caption->setText(m_groups->hasUnavailableRecords ? tr("部分群聊暂时无法读取。") : tr("已同步的群聊"));
    if (!m_showing)
        return;
    for (const ContactSharedGroup& group : m_groups->groups) {
        QHBoxLayout* row = nullptr;
        QPushButton* button = contactCardRowButton(row);
        row->setSpacing(8);
        // A group's avatar is its glyph, never a stored picture.
        auto* avatar = new Avatar(nullptr, group.title, 25, true);
        // The avatar covers part of the button and would otherwise take the clicks meant for it.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        // Any member names the group, at any length.
        QLabel* title = letClicksThrough(new GroupTitle(group.title, Typography::systemFont(12), DesignTokens::primaryLabel()));
        row->addWidget(title, 1);
        button->setAccessibleName(group.title);
        // The ID is copied into the handler, because the loop's reference points into m_groups,
        // which a later load replaces.
        connect(button, &QPushButton::clicked, this, [this, id = group.id] { emit groupOpened(id); });
        m_rows->addWidget(button);
    }
}

} // namespace tessarin
