#pragma once

#include "Tessarin/Account/QRCodeView.h"
#include "Tessarin/Account/QRScannerView.h"
#include "Tessarin/Model/LinkDeviceStage.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tessarin {

class QRScanner;

// The sheet through which a second device joins the account, for both ends: it shows the stage
// it is given and reports every decision through its actions; it never moves on by itself. Its
// own state is four interaction flags, reset whenever the stage changes. Return and Escape
// both cancel, in every stage.
class LinkDeviceSheet : public QDialog {
    Q_OBJECT
public:
    using Stage = LinkDeviceStage;
    struct Actions {
        std::function<void(bool asNewDevice)> onPickRole;
        std::function<void(QString text)> onScanned;
        std::function<void(std::optional<Proto::Platform>)> onSelectTarget;
        std::function<void()> onConfirm;
        std::function<void()> onCancel;
    };
    // Makes the scanner of the scanning stage; none uses the system camera.
    using ScannerFactory = std::function<QRScanner*()>;

    static constexpr int sheetWidth = 460;
    // The usual height; a stage whose content needs more makes the sheet taller instead of
    // scrolling its code or its last control out of sight.
    static constexpr int sheetHeight = 520;

    LinkDeviceSheet(Stage stage, std::optional<Proto::Platform> selectedTarget, Actions actions,
                    ScannerFactory scannerFactory = {}, QWidget* parent = nullptr);

    const Stage& stage() const { return m_stage; }
    // A stage equal to the shown one changes nothing.
    void setStage(Stage stage);
    void setSelectedTarget(std::optional<Proto::Platform> target);

    // The rules behind the controls.
    static bool containsNonDigit(const QString& text);
    static bool canConfirm(const Stage& stage, bool confirmed, std::optional<Proto::Platform> selectedTarget);
    static double clampedProgress(double progress);
    // "确认码 " and the characters separated by blanks.
    static QString codeAccessibleName(const QString& code);
    static QString platformName(Proto::Platform platform);
    static constexpr Proto::Platform platformOrder[] = {Proto::Platform::iOS, Proto::Platform::macOS,
                                                        Proto::Platform::windows, Proto::Platform::android};

    // Scanner and paste field hand their text here; the first one in a stage wins.
    void submitPastedLink(const QString& text);

    // View state and parts, for the host and tests.
    bool submitted() const { return m_submitted; }
    bool confirmed() const { return m_confirmed; }
    bool copied() const { return m_copied; }
    QString pastedLink() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* stageTitle() const { return m_stageTitle; }
    QRCodeView* qrView() const { return m_qr; }
    QPushButton* copyButton() const { return m_copy; }
    QRScannerView* scannerView() const { return m_scanner; }
    QWidget* waitingIndicator() const { return m_waiting; }
    QLineEdit* pasteField() const { return m_pasteField; }
    QPushButton* pasteButton() const { return m_pasteButton; }
    QWidget* codeBlock() const { return m_codeBlock; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* platformButton(Proto::Platform platform) const;
    QPushButton* roleButton(bool asNewDevice) const { return asNewDevice ? m_newDeviceRole : m_authorizerRole; }
    // Top padding above the stage's items (transferring: 0 with a code, 70 without).
    int stageTopPadding() const;

public Q_SLOTS:
    // Escape and closing the window: the host decides, through onCancel.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void fitToContent();
    void buildChooseRole(QVBoxLayout* column);
    void buildShowingQR(QVBoxLayout* column);
    void buildScanning(QVBoxLayout* column);
    void buildConfirming(QVBoxLayout* column, bool authorizer);
    void buildWaiting(QVBoxLayout* column);
    void buildTransferring(QVBoxLayout* column);
    void buildFinished(QVBoxLayout* column);
    void buildFailed(QVBoxLayout* column);
    QWidget* makeCodeBlock(const QString& code);
    QLabel* makeWarning();
    void copyLink(const QString& link);
    void showSubmitted();
    void refreshControls();
    void refreshPlatformButtons();

    Stage m_stage;
    std::optional<Proto::Platform> m_selectedTarget;
    Actions m_actions;
    ScannerFactory m_scannerFactory;
    bool m_submitted = false;
    bool m_confirmed = false;
    bool m_copied = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_scrollBody = nullptr;
    QPointer<QWidget> m_content;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QPointer<QLabel> m_stageTitle;
    QPointer<QRCodeView> m_qr;
    QPointer<QPushButton> m_copy;
    QPointer<QRScannerView> m_scanner;
    QPointer<QWidget> m_waiting;
    QPointer<QWidget> m_scannerSlot;
    QPointer<QLineEdit> m_pasteField;
    QPointer<QPushButton> m_pasteButton;
    QPointer<QWidget> m_codeBlock;
    QPointer<QProgressBar> m_progress;
    QPointer<QPushButton> m_newDeviceRole;
    QPointer<QPushButton> m_authorizerRole;
    QList<QPointer<QPushButton>> m_platformButtons;
    int m_topPadding = 0;
};

} // namespace tessarin
