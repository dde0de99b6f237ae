#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace tessarin {

class ScreenshotTextPane;
class ScreenshotTextState;
class Spinner;

// The content of a text window: the picture, the language choices, the recognised and the
// translated text, the error line and the status bar. It shows the state and forwards the
// user's edits and buttons to it; recognition starts the first time the view is shown.
class ScreenshotTextView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pictureHeight = 120;

    explicit ScreenshotTextView(ScreenshotTextState* state, QWidget* parent = nullptr);

    QWidget* picture() const { return m_picture; }
    QComboBox* sourceLanguage() const { return m_sourceLanguage; }
    QComboBox* targetLanguage() const { return m_targetLanguage; }
    QPushButton* translateButton() const { return m_translate; }
    ScreenshotTextPane* sourcePane() const { return m_sourcePane; }
    ScreenshotTextPane* translatedPane() const { return m_translatedPane; }
    QLabel* errorLabel() const { return m_error; }
    Spinner* progress() const { return m_progress; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* recognizeButton() const { return m_recognize; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ScreenshotTextState* m_state;
    QWidget* m_picture;
    QComboBox* m_sourceLanguage;
    QComboBox* m_targetLanguage;
    QPushButton* m_translate;
    ScreenshotTextPane* m_sourcePane;
    ScreenshotTextPane* m_translatedPane;
    QLabel* m_error;
    Spinner* m_progress;
    QLabel* m_status;
    QPushButton* m_stop;
    QPushButton* m_recognize;
    bool m_shown = false;
};

} // namespace tessarin
