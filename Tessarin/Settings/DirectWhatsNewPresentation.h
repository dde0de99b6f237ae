#pragma once

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Settings/DirectWhatsNewCard.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tessarin {

class DirectUpdater;

// Lays the release-notes card over a window's content once the content is ready (or at once
// in a developer preview): the content behind it is dimmed and disabled, and the stored notes
// are consumed as soon as the card is on screen.
class DirectWhatsNewPresentation : public QWidget {
    Q_OBJECT
public:
    // The overlay becomes a child of `content`'s parent and covers `content`.
    DirectWhatsNewPresentation(DirectUpdater* updater, QWidget* content, DirectWhatsNewCard::PageOpener openPage = {});

    void setMainReady(bool ready);
    bool cardShown() const { return m_card != nullptr; }
    DirectWhatsNewCard* card() const { return m_card; }
    // TESSARIN_DEBUG_WHATS_NEW_APPEARANCE during a preview: "light" or "dark", else none.
    static std::optional<Appearance> previewAppearance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void place();
    Appearance appearance() const;

    QPointer<DirectUpdater> m_updater;
    QPointer<QWidget> m_content;
    DirectWhatsNewCard::PageOpener m_openPage;
    QPointer<DirectWhatsNewCard> m_card;
    bool m_mainReady = false;
};

} // namespace tessarin
