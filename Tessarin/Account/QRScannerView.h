#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;

namespace tessarin {

class QRScanner;

// The live camera picture with a status panel over it that says in words what the scanner
// does (starting, failed, recognised). Hands the first code read to onScan.
class QRScannerView : public QWidget {
    Q_OBJECT
public:
    // Uses the system's default camera.
    explicit QRScannerView(std::function<void(QString)> onScan, QWidget* parent = nullptr);
    // Over a given scanner (tests); the view takes it.
    QRScannerView(QRScanner* scanner, std::function<void(QString)> onScan, QWidget* parent = nullptr);
    ~QRScannerView() override;

    QRScanner* scanner() const { return m_scanner; }
    QWidget* statusPanel() const { return m_panel; }
    QLabel* statusLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshStatus();

    QRScanner* m_scanner;
    QWidget* m_panel;
    QLabel* m_message;
    QImage m_frame;
};

} // namespace tessarin
