#pragma once

#include "TessarinStorage/Social/FavoriteRecord.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;

class QPlainTextEdit;
class QPushButton;

namespace tessarin {

class AppModel;

// The sheet that writes a new note (no favorite) or edits a text or link favorite's title and
// body; saving is the model's, and a refusal stays under the editor. Unsaved changes are only
// dropped after a confirmation.
class FavoriteNoteEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 540;
    static constexpr int sheetHeight = 430;

    FavoriteNoteEditor(AppModel* model, std::optional<FavoriteRecord> favorite, QWidget* parent = nullptr);

    bool hasChanges() const;
    bool canSave() const;
    bool isSaving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    void save();
    // "取消" and Escape: closes at once without changes, else asks first.
    void cancel();

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* textEditor() const { return m_text; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QMessageBox* discardConfirmation() const { return m_discard; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followAppearance();
    QCoro::Task<void> runSave(QString title, QString text);
    void refresh();

    QPointer<AppModel> m_model;
    std::optional<FavoriteRecord> m_favorite;
    bool m_saving = false;
    bool m_closing = false;
    std::optional<QString> m_error;
    QLineEdit* m_title;
    QPlainTextEdit* m_text;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QLabel* m_errorLabel;
    QPointer<QMessageBox> m_discard;
};

} // namespace tessarin
