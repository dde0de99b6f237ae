/*
 * Takes a user ID as text and adds its owner as a friend. Each edit clears the last failure and
 * calls refresh(), which derives the message and the start button from the text, m_failure and
 * m_working. submit() checks the same conditions, raises m_working and starts runAdd(), a
 * coroutine that awaits m_addFriend and then either accepts the dialog or stores a failure for
 * refresh() to show.
 */
#include "Tessarin/Contacts/NewConversationSheet.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tessarin {

namespace {
// Both parameters are taken by value, so the coroutine's frame owns them for as long as the add is
// suspended.
QCoro::Task<bool> addThroughModel(QPointer<AppModel> model, QString userID)
{
    // A model that is already destroyed counts as a failed add, and the sheet reports it like any
    // other.
    if (!model)
        co_return false;
    const bool added = co_await model->addFriend(std::move(userID));
    co_return added;
}
} // namespace

NewConversationSheet::NewConversationSheet(AppModel* model, QWidget* parent)
    : QDialog(parent), m_model(model), m_field(new QLineEdit), m_message(new QLabel), m_cancel(new QPushButton(tr("取消"))),
      m_start(new QPushButton(tr("开始")))
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setWindowTitle(tr("添加朋友"));
    QPointer<AppModel> guarded(model);
    m_addFriend = [guarded](QString userID) { return addThroughModel(guarded, std::move(userID)); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    column->addWidget(plainLabel(tr("添加朋友"), Typography::font(Typography::Style::headline), DesignTokens::primaryLabel()));
    QLabel* hint = plainLabel(tr("输入朋友的用户 ID。朋友可点击左上角头像复制。"), Typography::font(Typography::Style::caption), secondary);
    hint->setWordWrap(true);
    column->addWidget(hint);

    m_field->setPlaceholderText(tr("32 位用户 ID"));
    m_field->setAccessibleName(tr("32 位用户 ID"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(Typography::pointSize(Typography::Style::body));
    m_field->setFont(mono);
    column->addWidget(m_field);

    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(Typography::font(Typography::Style::caption));
    setTokenColor(m_message, QPalette::WindowText, DesignTokens::systemRed(), this);
    column->addWidget(m_message);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_start->setDefault(true);
    buttons->addWidget(m_start);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_failure.reset();
        refresh();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, &NewConversationSheet::submit);
    refresh();
    // Focus waits for the event loop's next turn, after the constructor has returned.
    QTimer::singleShot(0, m_field, qOverload<>(&QWidget::setFocus));
}

std::optional<UserID> NewConversationSheet::enteredID() const
{
    // A parse that throws becomes an empty optional, so half-typed text is an ordinary state that
    // merely keeps the start button off.
    try {
        return UserID::fromHex(m_field->text().trimmed());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool NewConversationSheet::isOwnUserID() const
{
    const std::optional<UserID> entered = enteredID();
    // Without a model or an identity there is nothing to compare with, and the ID does not count
    // as the user's own.
    return entered && m_model && m_model->identity() && m_model->identity()->userID == *entered;
}

bool NewConversationSheet::startAllowed() const
{
    return enteredID().has_value() && !isOwnUserID() && !m_working;
}

void NewConversationSheet::refresh()
{
    // The own-ID message wins over a stored failure, since it describes the text now in the field.
    std::optional<QString> message;
    if (isOwnUserID())
        message = tr("不能添加自己为朋友");
    else if (m_failure)
        message = m_failure;
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    m_start->setEnabled(startAllowed());
}

void NewConversationSheet::submit()
{
    // submit() is public and can be called without the button, so the conditions are checked again
    // here.
    if (!enteredID() || isOwnUserID() || m_working)
        return;
    m_failure.reset();
    m_working = true;
    refresh();
    runAdd(m_field->text().trimmed());
}

QCoro::Task<void> NewConversationSheet::runAdd(QString trimmed)
{
    // The sheet may be destroyed while the add is awaited; after that point its members are
    // reached only through this guarded pointer.
    QPointer<NewConversationSheet> self(this);
    QPointer<AppModel> model = m_model;
    // Only a banner raised by this add explains its failure; an older one is about something else.
    const std::optional<QUuid> before = model && model->banner() ? std::optional<QUuid>(model->banner()->id) : std::nullopt;
    QCoro::Task<bool> adding = m_addFriend(trimmed);
    const bool added = co_await std::move(adding);
    if (!self)
        co_return;
    self->m_working = false;
    if (added) {
        self->accept();
        co_return;
    }
    const std::optional<AppBanner> banner = model ? model->banner() : std::nullopt;
    // With banner A up before the add, finding A again gives the general text, while a new banner
    // B lends its own.
    if (banner && (!before || banner->id != *before))
        self->m_failure = banner->text;
    else
        self->m_failure = tr("添加失败，请重试");
    self->refresh();
}

} // namespace tessarin
