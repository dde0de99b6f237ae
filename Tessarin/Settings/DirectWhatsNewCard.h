#pragma once

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Services/DirectReleaseNotes.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tessarin {

// The card that tells what is new in the installed version: the version as its title, the
// notes as a list that scrolls when long, a footer pointing to the mobile versions and a
// close button (also Escape).
class DirectWhatsNewCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 560;
    static inline const QUrl downloadPage{QStringLiteral("https://tessarin.app/download")};
    using PageOpener = std::function<bool(const QUrl&)>;

    // An empty `openPage` opens the page in the desktop's browser.
    DirectWhatsNewCard(DirectReleaseNotes notes, std::function<void()> close, Appearance appearance,
                       PageOpener openPage = {}, QWidget* parent = nullptr);

    // The card's height in a window, given the measured height of the notes list.
    static double cardHeight(double notesHeight, double windowHeight);
    // The height left to the notes in a card of this height.
    static double notesViewport(double cardHeight);
    // The gap under each line of the notes: 25 points of line pitch in all.
    static double lineGap(const QFont& body);

    // Sizes the card for a window of this height.
    void fitWindowHeight(int windowHeight);
    double notesHeight() const { return m_notesHeight; }
    bool notesScroll() const;
    bool scrollHintShown() const;
    QStringList lines() const { return m_lines; }
    Appearance appearance() const { return m_appearance; }
    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* closeButton() const { return m_close; }
    QPushButton* tryButton() const { return m_try; }
    QScrollArea* notesArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutContents();
    void updateScrollHint();
    QColor color(const QColor& light, const QColor& dark) const;

    DirectReleaseNotes m_notes;
    QStringList m_lines;
    std::function<void()> m_onClose;
    Appearance m_appearance;
    PageOpener m_openPage;
    double m_notesHeight = 0;
    QLabel* m_title;
    QScrollArea* m_scroll;
    QWidget* m_hint;
    QLabel* m_footerTitle;
    QLabel* m_footerText;
    QPushButton* m_try;
    QAbstractButton* m_close;
};

} // namespace tessarin
