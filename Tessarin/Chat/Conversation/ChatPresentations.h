#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QMessageBox;

namespace tessarin {

class ChatComposerController;
class NewGroupSheet;
struct ChatPageContext;

// What the conversation page puts over itself: the file picker, the safety-number sheet, the
// group sheets, the confirmations, and the safety-number warning's answers.
class ChatPresentations : public QObject {
    Q_OBJECT
public:
    ChatPresentations(ChatPageContext& page, ChatComposerController* composing, QObject* parent = nullptr);

    QMessageBox* openConfirmation() const;
    NewGroupSheet* openGroupSheet() const;

    // Opens what the page's state asks for and is not open yet.
    void presentSheets();
    void presentConfirmation(const QString& title, const QString& message, const QString& destructive,
                             std::function<void()> onConfirm, std::function<void()> onClose);
    void requestClearHistory();
    void clearHistory();
    // The panel's add action: new members for a group, else a new group with the peer.
    void requestAddMembers();
    bool showsSafetyWarning() const;
    void acknowledgeSafetyWarning();

private:
    void presentGroupSheet();

    ChatPageContext& m_page;
    QPointer<ChatComposerController> m_composing;
    bool m_pickingFiles = false;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QDialog> m_safetySheet;
    QPointer<NewGroupSheet> m_groupSheet;
};

} // namespace tessarin
