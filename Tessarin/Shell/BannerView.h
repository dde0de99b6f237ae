#pragma once

#include "Tessarin/Model/AppPhase.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace tessarin {

class AppIconView;

// The model's transient notice over the top of the window: white text on red (danger) or
// orange (warning), at most three lines, with a close button.
class BannerView : public QWidget {
    Q_OBJECT
public:
    explicit BannerView(QWidget* parent = nullptr);

    void setBanner(const AppBanner& banner);
    QLabel* textLabel() const { return m_text; }
    QToolButton* closeButton() const { return m_close; }
    AppBanner::Kind kind() const { return m_kind; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIconView* m_icon;
    QLabel* m_text;
    QToolButton* m_close;
    AppBanner::Kind m_kind = AppBanner::Kind::warning;
};

} // namespace tessarin
