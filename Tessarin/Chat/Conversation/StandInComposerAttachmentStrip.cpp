/*
 * Shows the draft's file names in a single label, rebuilt as a whole on each setDraft(); no
 * reference to the draft is kept.
 */
#include "Tessarin/Chat/Conversation/StandInComposerAttachmentStrip.h"

#include "Tessarin/Design/Typography.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

namespace tessarin {

ComposerAttachmentStrip::ComposerAttachmentStrip(QWidget* parent) : QWidget(parent), m_names(new QLabel)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    // File names can hold markup characters, which must appear as they are.
    m_names->setTextFormat(Qt::PlainText);
    m_names->setFont(Typography::font(Typography::Style::footnote));
    m_names->setWordWrap(true);
    row->addWidget(m_names, 1);
}

void ComposerAttachmentStrip::setDraft(const ComposerAttachmentDraft& draft)
{
    QStringList names;
    for (const auto& item : draft.items)
        names.append(QStringLiteral("📎 ") + QFileInfo(item.url.toLocalFile()).fileName());
    // Two files give "📎 a.txt   📎 b.png"; an empty draft clears the label.
    m_names->setText(names.join(QStringLiteral("   ")));
}

QString ComposerAttachmentStrip::shownText() const { return m_names->text(); }

} // namespace tessarin
