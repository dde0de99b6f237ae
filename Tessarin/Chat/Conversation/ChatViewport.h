#pragma once

#include <QObject>

namespace tessarin {

// The page's size-dependent layout, shared with the composer: whether the information panel
// fits beside the conversation, and how tall the message editor may be and is.
class ChatViewport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static constexpr double inlineInformationWidth = 644.0;
    static constexpr double minimumEditorHeight = 34.0;

    bool showsInlineInformation() const { return m_showsInlineInformation; }
    double maximumEditorHeight() const { return m_maximumEditorHeight; }
    double requestedEditorHeight() const { return m_requestedEditorHeight; }
    double editorHeight() const { return m_editorHeight; }

    // Plain stored value; follow it with recomputeEditorHeight().
    void setRequestedEditorHeight(double height) { m_requestedEditorHeight = height; }

    void update(double width, double height);
    void recomputeEditorHeight();

signals:
    void showsInlineInformationChanged();
    void editorHeightChanged();

private:
    bool m_showsInlineInformation = false;
    double m_maximumEditorHeight = 240.0;
    double m_requestedEditorHeight = 90.0;
    double m_editorHeight = 90.0;
};

} // namespace tessarin
