#pragma once

#include "Tessarin/Platform/Speech/SpeechRecognition.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace tessarin {

class Spinner;

// The transcript panel under a voice message: "语音转文字" with a spinner while it works, then
// the transcript ("未识别到文字" when empty) or the reason there is none with "重试". The first
// automatic try never asks for permission; a requested one, or any retry, may.
class VoiceTranscriptionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 300;

    VoiceTranscriptionView(QString path, QString language, bool manual,
                           SpeechRecognition recognition = SpeechRecognition::system(), QWidget* parent = nullptr);

    std::optional<QString> text() const { return m_text; }
    std::optional<QString> error() const { return m_error; }
    bool working() const { return m_working; }
    bool authorizing() const { return m_authorizing; }
    QPushButton* retryButton() const { return m_retry; }
    void retry();

signals:
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void run();
    void render();

    QString m_path;
    QString m_language;
    bool m_manual;
    SpeechRecognition m_recognition;
    std::optional<QString> m_text;
    std::optional<QString> m_error;
    bool m_working = false;
    bool m_authorizing = false;
    int m_attempt = 0;
    int m_ranAttempt = -1;
    quint64 m_generation = 0;

    QLabel* m_header;
    Spinner* m_spinner;
    QLabel* m_body;
    QLabel* m_errorLabel;
    QPushButton* m_retry;
};

} // namespace tessarin
