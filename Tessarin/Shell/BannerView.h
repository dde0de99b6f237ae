#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Model/AppPhase.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace tessarin {

class AppIconView;
struct ColorToken;

// The model's transient notice over the top of the window: white text on red (danger), orange
// (warning) or green (success), at most three lines, with a close button.
class BannerView : public QWidget {
    Q_OBJECT
public:
    explicit BannerView(QWidget* parent = nullptr);

    void setBanner(const AppBanner& banner);
    QLabel* textLabel() const { return m_text; }
    QToolButton* closeButton() const { return m_close; }
    AppBanner::Kind kind() const { return m_kind; }
    static AppIcon icon(AppBanner::Kind kind);
    static const ColorToken& background(AppBanner::Kind kind);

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
