#include "Tessarin/Moments/Composer/MomentAudienceFriendsSheet.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/LocalizedOrder.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

constexpr int avatarSize = 32;

// Case and accents folded away, so "é" finds "e" and "A" finds "a".
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    }
    return result.toCaseFolded();
}

QScrollArea* scrolled(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

// The round grey cross that takes a friend off the chosen list.
class RemoveButton : public QAbstractButton {
public:
    RemoveButton(const QString& label, QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF glyph(QPointF((width() - 15) / 2.0, (height() - 15) / 2.0), QSizeF(15, 15));
        AppIconView::paint(painter, glyph, AppIcon::closeCircle, AppIconVariant::filled, DesignTokens::secondaryLabel().light);
    }
};

} // namespace

// A contact of the left column: the check mark, the avatar and the name; the row under the
// pointer is shaded.
class MomentAudienceFriendsSheet::ContactRow : public QAbstractButton {
public:
    ContactRow(MomentAudienceFriendsSheet* sheet, const ContactRecord& contact, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_sheet(sheet), m_user(contact.userID), m_name(displayName(contact))
    {
        setCheckable(true);
        setFixedHeight(rowHeight);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_name);
        auto* avatar = new Avatar(m_name, avatarSize, false, contact.userID, 4.0, false, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setGeometry(24 + 18 + 12, (rowHeight - avatarSize) / 2, avatarSize, avatarSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_sheet->hoveredContact() == m_user)
            painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.05));
        const QRectF mark(24, (height() - 18) / 2.0, 18, 18);
        if (isChecked())
            AppIconView::paint(painter, mark, AppIcon::checkCircle, AppIconVariant::filled, DesignTokens::brandGreen().light);
        else
            AppIconView::paint(painter, mark, AppIcon::circle, AppIconVariant::outline, DesignTokens::secondaryLabel().light);
        const int textLeft = 24 + 18 + 12 + avatarSize + 12;
        const QFont body = Typography::font(Typography::Style::body);
        painter.setFont(body);
        painter.setPen(DesignTokens::primaryLabel().light);
        const QRect line(textLeft, 0, std::max(width() - textLeft - 24, 0), height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         elidedLine(QFontMetrics(body), m_name, line.width()));
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        m_sheet->setHoveredContact(m_user);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        m_sheet->setHoveredContact(std::nullopt);
    }

private:
    MomentAudienceFriendsSheet* m_sheet;
    UserID m_user;
    QString m_name;
};

MomentAudienceFriendsSheet::MomentAudienceFriendsSheet(AppModel* model, MomentAudienceMode mode, QSet<UserID> selected,
                                                       std::function<void()> onCancel,
                                                       std::function<void(const QSet<UserID>&)> onConfirm,
                                                       QWidget* parent)
    : QDialog(parent), m_model(model), m_mode(mode), m_selected(std::move(selected)), m_onCancel(std::move(onCancel)),
      m_onConfirm(std::move(onConfirm)), m_search(new QLineEdit), m_contactList(new QVBoxLayout),
      m_chosenList(new QVBoxLayout), m_cancel(new MomentDialogButton(tr("取消"), false)),
      m_done(new MomentDialogButton(tr("完成"), true))
{
    setWindowModality(Qt::WindowModal);
    QPalette palette = DesignTokens::palette(Appearance::light);
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setFixedSize(leftWidth + rightWidth, sheetHeight);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* left = new QWidget;
    left->setFixedWidth(leftWidth);
    left->setAutoFillBackground(true);
    QPalette leftPalette = palette;
    leftPalette.setColor(QPalette::Window, QColor::fromRgbF(0.95, 0.95, 0.95));
    left->setPalette(leftPalette);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(16);
    QLabel* title = plainLabel(tr("选择朋友"), Typography::font(Typography::Style::headline, QFont::DemiBold),
                               DesignTokens::primaryLabel().light);
    title->setContentsMargins(24, 24, 24, 0);
    leftColumn->addWidget(title);

    auto* searchBox = new QWidget;
    searchBox->setAutoFillBackground(false);
    searchBox->setObjectName(QStringLiteral("friendSearch"));
    searchBox->setStyleSheet(QStringLiteral("#friendSearch { background: white; border-radius: 6px; }"));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 8, 8, 8);
    searchRow->setSpacing(6);
    auto* glyph = new AppIconView(AppIcon::search, AppIconVariant::outline, 14);
    glyph->setColor(DesignTokens::secondaryLabel().light);
    searchRow->addWidget(glyph);
    m_search->setFrame(false);
    m_search->setPlaceholderText(tr("搜索"));
    m_search->setAccessibleName(tr("搜索"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_search, 1);
    auto* searchPadding = new QHBoxLayout;
    searchPadding->setContentsMargins(24, 0, 24, 0);
    searchPadding->addWidget(searchBox);
    leftColumn->addLayout(searchPadding);

    auto* contacts = new QWidget;
    m_contactList->setParent(nullptr);
    contacts->setLayout(m_contactList);
    m_contactList->setContentsMargins(0, 0, 0, 0);
    m_contactList->setSpacing(0);
    m_contactList->addStretch(1);
    leftColumn->addWidget(scrolled(contacts), 1);
    root->addWidget(left);

    auto* right = new QWidget;
    right->setFixedWidth(rightWidth);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(26, 26, 26, 26);
    rightColumn->setSpacing(20);
    rightColumn->addWidget(plainLabel(MomentAudience::title(mode),
                                      Typography::font(Typography::Style::headline, QFont::DemiBold),
                                      DesignTokens::primaryLabel().light));
    auto* chosen = new QWidget;
    chosen->setLayout(m_chosenList);
    m_chosenList->setContentsMargins(0, 0, 0, 0);
    m_chosenList->setSpacing(10);
    m_chosenList->addStretch(1);
    rightColumn->addWidget(scrolled(chosen), 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    rightColumn->addLayout(buttons);
    root->addWidget(right);

    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_done, &QPushButton::clicked, this, [this] {
        QSet<UserID> chosenIDs;
        for (const ContactRecord& contact : selectedContacts())
            chosenIDs.insert(contact.userID);
        if (!chosenIDs.isEmpty() && m_onConfirm)
            m_onConfirm(chosenIDs);
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { applySearch(); });
    if (m_model) {
        connect(m_model, &AppModel::contactsChanged, this, [this] { rebuild(); });
        connect(m_model, &AppModel::identityChanged, this, [this] { rebuild(); });
    }
    rebuild();
}

QString MomentAudienceFriendsSheet::displayName(const ContactRecord& contact)
{
    return contact.note && !contact.note->isEmpty() ? *contact.note : contact.username;
}

QList<ContactRecord> MomentAudienceFriendsSheet::candidates(const QHash<UserID, ContactRecord>& contacts,
                                                            const std::optional<UserID>& me)
{
    QList<ContactRecord> result;
    for (const ContactRecord& contact : contacts) {
        if (!me || contact.userID != *me)
            result.append(contact);
    }
    const QCollator collator = localizedStandardCollator();
    std::sort(result.begin(), result.end(), [&](const ContactRecord& a, const ContactRecord& b) {
        const int order = collator.compare(displayName(a), displayName(b));
        return order != 0 ? order < 0 : a.userID.hex() < b.userID.hex();
    });
    return result;
}

bool MomentAudienceFriendsSheet::localizedContains(const QString& text, const QString& part)
{
    return folded(text).contains(folded(part));
}

QList<ContactRecord> MomentAudienceFriendsSheet::filtered(const QList<ContactRecord>& candidates, const QString& query)
{
    const QString wanted = query.trimmed();
    if (wanted.isEmpty())
        return candidates;
    QList<ContactRecord> result;
    for (const ContactRecord& contact : candidates) {
        if (localizedContains(displayName(contact), wanted) || localizedContains(contact.username, wanted))
            result.append(contact);
    }
    return result;
}

QList<ContactRecord> MomentAudienceFriendsSheet::allCandidates() const
{
    if (!m_model)
        return {};
    const std::optional<LocalIdentity>& identity = m_model->identity();
    return candidates(m_model->contacts(), identity ? std::optional<UserID>(identity->userID) : std::nullopt);
}

QList<ContactRecord> MomentAudienceFriendsSheet::filteredCandidates() const
{
    return filtered(allCandidates(), m_search->text());
}

QList<ContactRecord> MomentAudienceFriendsSheet::selectedContacts() const
{
    QList<ContactRecord> result;
    for (const ContactRecord& contact : allCandidates()) {
        if (m_selected.contains(contact.userID))
            result.append(contact);
    }
    return result;
}

void MomentAudienceFriendsSheet::toggle(const UserID& user)
{
    if (!m_selected.remove(user))
        m_selected.insert(user);
    selectionChanged(user);
}

void MomentAudienceFriendsSheet::remove(const UserID& user)
{
    m_selected.remove(user);
    selectionChanged(user);
}

void MomentAudienceFriendsSheet::selectionChanged(const UserID& user)
{
    // Only the row's mark and its chosen row change: both columns stay as they are, in place
    // and scrolled where they were, however many friends they list.
    if (QAbstractButton* row = m_contactRows.value(user))
        row->setChecked(m_selected.contains(user));
    updateChosen(user);
}

void MomentAudienceFriendsSheet::setHoveredContact(std::optional<UserID> user)
{
    if (m_hovered == user)
        return;
    const std::optional<UserID> before = m_hovered;
    m_hovered = user;
    for (const std::optional<UserID>& changed : {before, user}) {
        if (changed) {
            if (QAbstractButton* row = m_contactRows.value(*changed))
                row->update();
        }
    }
}

namespace {
// A row may be the sender of the click that got here: old rows go once it has returned.
void clearRows(QVBoxLayout* list)
{
    while (list->count() > 1) {
        QLayoutItem* item = list->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}
} // namespace

void MomentAudienceFriendsSheet::rebuild()
{
    // Rows are made while the column is hidden: made in a shown column, each one costs a layout
    // pass of its own.
    QWidget* column = m_contactList->parentWidget();
    const bool shown = column && column->isVisible();
    if (shown)
        column->hide();
    clearRows(m_contactList);
    m_contactRows.clear();
    for (const ContactRecord& contact : allCandidates()) {
        auto* row = new ContactRow(this, contact);
        row->setChecked(m_selected.contains(contact.userID));
        const UserID user = contact.userID;
        connect(row, &QAbstractButton::clicked, this, [this, user] { toggle(user); });
        m_contactList->insertWidget(m_contactList->count() - 1, row);
        m_contactRows.insert(user, row);
    }
    applySearch();
    if (shown)
        column->show();
    rebuildChosen();
}

void MomentAudienceFriendsSheet::applySearch()
{
    // The search only shows and hides the rows: they are made again only when the contacts change.
    QWidget* column = m_contactList->parentWidget();
    const bool shown = column && column->isVisible();
    if (shown)
        column->hide();
    m_shownContacts.clear();
    for (const ContactRecord& contact : filteredCandidates())
        m_shownContacts.append(contact.userID);
    const QSet<UserID> listed(m_shownContacts.cbegin(), m_shownContacts.cend());
    for (auto row = m_contactRows.cbegin(); row != m_contactRows.cend(); ++row)
        row.value()->setVisible(listed.contains(row.key()));
    if (m_hovered && !listed.contains(*m_hovered))
        m_hovered.reset();
    if (shown)
        column->show();
}

QWidget* MomentAudienceFriendsSheet::makeChosenRow(const ContactRecord& contact)
{
    const QString name = displayName(contact);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new Avatar(name, avatarSize, false, contact.userID, 4.0, false));
    QLabel* label = plainLabel(name, Typography::font(Typography::Style::body), DesignTokens::primaryLabel().light);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(label, 1);
    auto* removing = new RemoveButton(tr("移除%1").arg(name));
    const UserID user = contact.userID;
    connect(removing, &QAbstractButton::clicked, this, [this, user] { remove(user); });
    line->addWidget(removing);
    m_removeButtons.insert(user, removing);
    m_chosenRows.insert(user, row);
    return row;
}

void MomentAudienceFriendsSheet::rebuildChosen()
{
    clearRows(m_chosenList);
    m_removeButtons.clear();
    m_chosenRows.clear();
    m_shownChosen.clear();
    const QList<ContactRecord> chosen = selectedContacts();
    for (const ContactRecord& contact : chosen) {
        m_chosenList->insertWidget(m_chosenList->count() - 1, makeChosenRow(contact));
        m_shownChosen.append(contact.userID);
    }
    m_done->setEnabled(!chosen.isEmpty());
}

void MomentAudienceFriendsSheet::updateChosen(const UserID& user)
{
    if (QWidget* row = m_chosenRows.take(user)) {
        m_removeButtons.remove(user);
        m_chosenList->removeWidget(row);
        // The remove button inside may be the sender of the click that got here.
        row->hide();
        row->deleteLater();
    }
    const QList<ContactRecord> chosen = selectedContacts();
    m_shownChosen.clear();
    for (qsizetype index = 0; index < chosen.size(); ++index) {
        if (chosen[index].userID == user)
            m_chosenList->insertWidget(int(index), makeChosenRow(chosen[index]));
        m_shownChosen.append(chosen[index].userID);
    }
    m_done->setEnabled(!chosen.isEmpty());
}

void MomentAudienceFriendsSheet::dismiss()
{
    m_dismissing = true;
    done(QDialog::Accepted);
}

void MomentAudienceFriendsSheet::reject()
{
    if (m_onCancel)
        m_onCancel();
}

void MomentAudienceFriendsSheet::closeEvent(QCloseEvent* event)
{
    if (m_dismissing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

} // namespace tessarin
