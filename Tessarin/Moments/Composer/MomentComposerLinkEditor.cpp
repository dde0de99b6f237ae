/*
 * Builds the dialog for a post's link and shows the state its host hands in. Typing and the read
 * button go out through the callbacks, and the answer comes back through setInputs(), which
 * refreshes fields, button, status line and warnings together. The static checks decide from the
 * text alone whether an address or title is acceptable, and setInputs() uses them for the button
 * and the warnings. A callback may be empty; its action then does nothing.
 */
#include "Tessarin/Moments/Composer/MomentComposerLinkEditor.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// Plain text format keeps any markup in a caption from being interpreted. The label starts hidden
// and has no parent; the layout it is added to gives it one.
QLabel* captionLabel(const QColor& color)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Typography::font(Typography::Style::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->hide();
    return label;
}

} // namespace

// The child widgets are created without a parent. Adding them to the layout installed on this
// dialog makes them its children, so they are deleted with it.
MomentComposerLinkEditor::MomentComposerLinkEditor(Callbacks callbacks, QWidget* parent)
    : QDialog(parent), m_callbacks(std::move(callbacks)), m_address(new QLineEdit), m_title(new QLineEdit),
      m_fetch(new QPushButton), m_status(captionLabel(DesignTokens::secondaryLabel().light)),
      m_addressError(captionLabel(DesignTokens::danger().light)),
      m_titleError(captionLabel(DesignTokens::danger().light)), m_done(new MomentDialogButton(tr("完成"), true))
{
    // The dialog deletes itself on closing, so a pointer kept elsewhere must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setPalette(DesignTokens::palette(Appearance::light));
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(16);
    // The dialog follows its size hint, so it grows and shrinks as captions appear and vanish. The
    // width then comes from the contents: the button below is 360 - 60 = 300 wide, and the two
    // margins of 30 bring it back to 360.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(tr("链接"));
    heading->setFont(Typography::font(Typography::Style::headline, QFont::DemiBold));
    layout->addWidget(heading);
    m_address->setPlaceholderText(QStringLiteral("https://example.com"));
    m_address->setAccessibleName(tr("链接地址"));
    layout->addWidget(m_address);
    m_title->setPlaceholderText(tr("标题（可选）"));
    m_title->setAccessibleName(tr("链接标题"));
    layout->addWidget(m_title);
    // Without this the button could become the default one when focused, and Return would start a
    // read instead of pressing the done button.
    m_fetch->setAutoDefault(false);
    layout->addWidget(m_fetch, 0, Qt::AlignLeft);
    // The two warning texts never change; setInputs() only shows or hides them.
    m_addressError->setText(tr("请输入有效的 HTTP 或 HTTPS 链接"));
    m_titleError->setText(tr("标题最多512字"));
    layout->addWidget(m_status);
    layout->addWidget(m_addressError);
    layout->addWidget(m_titleError);
    m_done->setDefault(true);
    m_done->setFixedWidth(sheetWidth - 60);
    layout->addWidget(m_done);

    // textEdited fires for the user's input but not for setText(), so values written by
    // setInputs() are not sent back to the host.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_callbacks.setLinkURL)
            m_callbacks.setLinkURL(text);
    });
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_callbacks.setLinkTitle)
            m_callbacks.setLinkTitle(text);
    });
    connect(m_fetch, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onFetchLinkTitle)
            m_callbacks.onFetchLinkTitle();
    });
    // Escape (reject) and "完成" both only close; the draft already holds what was typed.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
}

// Uses the same normalisation as the title read, so the button is enabled only for an address that
// the read will accept. Errors other than ValidationError pass through to the caller.
bool MomentComposerLinkEditor::addressValid(const QString& linkURL)
{
    try {
        (void)MomentLinkPayload::normalizedURL(linkURL);
        return true;
    } catch (const MomentLinkPayload::ValidationError&) {
        return false;
    }
}

bool MomentComposerLinkEditor::addressErrorShown(const QString& linkURL)
{
    // An empty address is no error because the link is optional.
    return !linkURL.isEmpty() && !addressValid(linkURL);
}

bool MomentComposerLinkEditor::titleErrorShown(const QString& linkTitle)
{
    // The limit itself is still allowed: if it is 512, as the caption says, 512 characters show no
    // warning and 513 do.
    return UserCharacters::count(linkTitle) > MomentLinkPayload::maxTitleCharacters;
}

void MomentComposerLinkEditor::setInputs(const MomentComposer::Inputs& inputs)
{
    // The text is set only when it differs, because setText() moves the cursor to the end. Without
    // the check, typing in the middle of a field would throw the cursor off whenever the host
    // refreshed the inputs.
    if (m_address->text() != inputs.linkURL)
        m_address->setText(inputs.linkURL);
    if (m_title->text() != inputs.linkTitle)
        m_title->setText(inputs.linkTitle);
    m_fetch->setText(inputs.isFetchingLinkTitle ? tr("读取中…") : tr("读取标题"));
    m_fetch->setEnabled(!inputs.isFetchingLinkTitle && addressValid(inputs.linkURL));
    m_status->setText(inputs.linkTitleStatus.value_or(QString()));
    // A hidden label takes no room in the layout, so the dialog closes up when there is no status.
    m_status->setVisible(inputs.linkTitleStatus.has_value());
    m_addressError->setVisible(addressErrorShown(inputs.linkURL));
    m_titleError->setVisible(titleErrorShown(inputs.linkTitle));
}

void MomentComposerLinkEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

} // namespace tessarin
