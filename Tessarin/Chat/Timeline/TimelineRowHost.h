#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tessarin {

// Hosts one row's content widget, sized to the row width and measured by heightForWidth.
// Content changes that ask for a new layout are reported, except while only the content is
// being swapped (a rebuild that keeps the row's measure key).
class TimelineRowHost : public QWidget {
    Q_OBJECT
public:
    explicit TimelineRowHost(QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The content kind of the row the content was built for (0 when it is not to be reused).
    int contentKind() const { return m_contentKind; }
    int contentShape() const { return m_contentShape; }
    // Installs `content` (the host takes ownership; a different former content is deleted).
    void setContent(QWidget* content, bool contentOnly, int contentKind = 0, int contentShape = 0);
    // The height the content asks for at a width, rounded up to a whole point.
    double fittingHeight(double width) const;

    std::function<void()> intrinsicChanged;
    std::function<void(double height)> heightChanged;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reportHeight();

    QPointer<QWidget> m_content;
    int m_contentKind = 0;
    int m_contentShape = 0;
    double m_reportedHeight = -1;
};

} // namespace tessarin
