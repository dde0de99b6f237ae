#pragma once

#include <QMainWindow>

namespace tessarin {

// The application's one main window. Its sections arrive with the application model.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 720;

    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace tessarin
