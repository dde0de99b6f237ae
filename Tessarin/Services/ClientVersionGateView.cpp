/*
 * Lays out the update notice as a centred column in a scroll area and wires its two buttons. The
 * update button goes to the updater, the other one to the owner's retry callback. Changes in the
 * admission and the updater all lead to refresh, which reads the whole state anew, so the order of
 * their signals does not matter.
 */
#include "Tessarin/Services/ClientVersionGateView.h"

#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Services/ClientVersionAdmission.h"
#include "Tessarin/Services/DirectUpdater.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessarin {

ClientVersionGateView::ClientVersionGateView(ClientVersionAdmission* admission, DirectUpdater* updater,
                                             std::function<void()> retry, QWidget* parent)
    : QWidget(parent), m_admission(admission), m_updater(updater), m_message(new QLabel), m_progress(new QWidget),
      m_update(new QPushButton(tr("检查更新"))), m_retry(new QPushButton(tr("重新检查")))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Lets the content follow the viewport's width, so the message wraps, and scroll once the
    // height is too small.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(20);
    layout->addStretch(1);
    auto* title = new QLabel(tr("需要更新"));
    title->setFont(Typography::font(Typography::Style::title2, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    title->setAccessibleName(tr("需要更新"));
    layout->addWidget(title);
    // Shows any markup in the message as plain characters.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addStretch(1);
    progress->addWidget(new Spinner(14));
    progress->addWidget(new QLabel(tr("正在检查…")));
    progress->addStretch(1);
    layout->addWidget(m_progress);
    m_update->setDefault(true);
    layout->addWidget(m_update, 0, Qt::AlignHCenter);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    connect(m_update, &QPushButton::clicked, this, [this] {
        // Asked again at the click, and also covers a missing updater.
        if (m_updater && m_updater->canCheckForUpdates())
            m_updater->checkForUpdates();
    });
    // retry must hold a callable: calling an empty std::function throws std::bad_function_call.
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] { retry(); });
    connect(m_admission, &ClientVersionAdmission::checkingChanged, this, &ClientVersionGateView::refresh);
    connect(m_admission, &ClientVersionAdmission::errorChanged, this, &ClientVersionGateView::refresh);
    if (m_updater)
        connect(m_updater, &DirectUpdater::canCheckForUpdatesChanged, this, &ClientVersionGateView::refresh);
    // The signals report later changes only, so the first state is read here.
    refresh();
}

void ClientVersionGateView::refresh()
{
    // The text is the gate's own, shown as it is.
    m_message->setText(m_admission->error().value_or(tr("请更新至最新版本后继续使用。")));
    m_progress->setVisible(m_admission->checking());
    // A second fetch during a running one would be ignored by the admission, so the button is off
    // meanwhile.
    m_retry->setEnabled(!m_admission->checking());
    m_update->setEnabled(m_updater && m_updater->canCheckForUpdates());
}

} // namespace tessarin
