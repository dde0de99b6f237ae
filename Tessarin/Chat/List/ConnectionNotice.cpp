/*
 * Builds a strip with two rows, one for a connection that is still coming up and one for an
 * unavailable network, and from then on only shows or hides them. Two change signals of AppModel
 * lead to refresh(), which runs both row tests again and hides the whole strip when neither holds.
 * The constructor flags switch each row on separately, so an owner can place the two rows in
 * different spots.
 */
#include "Tessarin/Chat/List/ConnectionNotice.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

namespace {
class WarningRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The colour is looked up at each paint instead of being kept from construction; the 7%
        // alpha lets the background show through.
        QColor red = DesignTokens::systemRed().in(this);
        red.setAlphaF(0.07f);
        p.fillRect(rect(), red);
    }
};
} // namespace

ConnectionNotice::ConnectionNotice(AppModel* model, bool showIndicator, bool showWarning, QWidget* parent)
    : QWidget(parent), m_model(model), m_showIndicator(showIndicator), m_showWarning(showWarning),
      m_indicatorRow(new QWidget), m_warningRow(new WarningRow)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* indicator = new QHBoxLayout(m_indicatorRow);
    indicator->setContentsMargins(12, 8, 12, 8);
    indicator->setSpacing(7);
    indicator->addWidget(new Spinner(12));
    auto* connecting = new QLabel(tr("连接中…"));
    connecting->setFont(Typography::systemFont(13));
    indicator->addWidget(connecting);
    indicator->addStretch(1);
    layout->addWidget(m_indicatorRow);

    auto* warning = new QHBoxLayout(m_warningRow);
    warning->setContentsMargins(10, 10, 10, 10);
    warning->setSpacing(8);
    auto* icon = new AppIconView(AppIcon::alertCircle, AppIconVariant::filled, 14);
    icon->setColor(DesignTokens::systemRed());
    warning->addWidget(icon, 0, Qt::AlignTop);
    auto* text = plainLabel(tr("当前网络不可用，请检查网络设置。"), Typography::systemFont(12), DesignTokens::secondaryLabel());
    text->setWordWrap(true);
    warning->addWidget(text, 1);
    layout->addWidget(m_warningRow);

    if (m_model) {
        connect(m_model, &AppModel::connectionChanged, this, &ConnectionNotice::refresh);
        connect(m_model, &AppModel::networkUnavailableChanged, this, &ConnectionNotice::refresh);
    }
    // The signals only report later changes, so the first state is set here. Without a model both
    // tests are false and the strip hides.
    refresh();
}

bool ConnectionNotice::showsIndicatorRow() const
{
    return m_model && m_showIndicator && m_model->connection().kind != ChatConnectionState::Kind::connected;
}

bool ConnectionNotice::showsWarningRow() const
{
    // An unavailable network is not enough by itself: while the connection still counts as
    // connected, no warning appears.
    return m_model && m_showWarning && m_model->connection().kind != ChatConnectionState::Kind::connected &&
           m_model->networkUnavailable();
}

// hide() marks the strip as explicitly hidden, so showing its parent later does not bring it back;
// the show() below has to.
void ConnectionNotice::refresh()
{
    m_indicatorRow->setVisible(showsIndicatorRow());
    m_warningRow->setVisible(showsWarningRow());
    // Never show a widget that has no parent yet: it would become a window of its own.
    if (!showsIndicatorRow() && !showsWarningRow())
        hide();
    else if (isHidden() && parentWidget())
        show();
}

} // namespace tessarin
