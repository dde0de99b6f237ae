#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tessarin {

class AppModel;
class MomentLinkPreview;

// The shell's side of the in-app link preview: the page the model publishes opens in a preview
// window of its own; closing it clears the published page, and another page replaces the window.
class MomentLinkPreviewHook : public QObject {
    Q_OBJECT
public:
    // `anchor` is the window the preview opens over.
    MomentLinkPreviewHook(AppModel* model, QWidget* anchor);
    ~MomentLinkPreviewHook() override;

    MomentLinkPreview* window() const;

private:
    void follow();

    QPointer<AppModel> m_model;
    QPointer<QWidget> m_anchor;
    QPointer<MomentLinkPreview> m_window;
};

} // namespace tessarin
