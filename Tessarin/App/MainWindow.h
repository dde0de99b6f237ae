#pragma once

#include "Tessarin/Shell/RootView.h"

#include <QMainWindow>
#include <QPointer>

class QStackedWidget;

namespace tessarin {

class DirectWhatsNewPresentation;
class TessarinApp;
class RootView;
class SettingsWindow;

// The application's main window: the version gate, the start-up progress or failure, or the
// root view, with the application and performance menus.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 720;

    explicit MainWindow(TessarinApp* app, QWidget* parent = nullptr);

    // Rebuilds the content from the gate, the model and the start-up error.
    void refreshContent();
    RootView* rootView() const { return m_root; }
    QWidget* content() const;
    // Opens the settings window, or brings the open one forward: there is only ever one.
    SettingsWindow* showSettings();
    SettingsWindow* settingsWindow() const;
    DirectWhatsNewPresentation* releaseNotes() const { return m_releaseNotes; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    // The release notes wait until the content can be used: not while loading or locked.
    void updateReleaseNotes();

    TessarinApp* m_app;
    QStackedWidget* m_stack;
    QPointer<QWidget> m_gate;
    QPointer<QWidget> m_progress;
    QPointer<QWidget> m_failure;
    QPointer<RootView> m_root;
    QPointer<SettingsWindow> m_settings;
    DirectWhatsNewPresentation* m_releaseNotes;
};

} // namespace tessarin
