#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Platform/Translation/TranslationService.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace tessarin {

// The on-device translation under a message: "译文" with the translation, or a note on why
// there is none, and a button to fetch the language pack or to try again. Finished
// translations go into the shared result cache.
class MessageTranslationView : public BubblePart {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 320;
    using Recognizer = std::function<std::optional<QString>(const QString&)>;

    MessageTranslationView(QString text, QString target, bool manual, std::shared_ptr<TranslationService> service,
                           Recognizer recognizer, QWidget* parent = nullptr);
    ~MessageTranslationView() override;

    bool sameLanguage() const;
    bool isVisibleForText() const { return m_manual || !sameLanguage(); }

    // Runs the refresh: cache, then availability, then the translation where it is installed.
    QCoro::Task<void> refresh();
    QCoro::Task<void> startTranslation();

    std::optional<QString> translated() const { return m_translated; }
    std::optional<QString> status() const { return m_status; }
    bool needsDownload() const { return m_needsDownload; }
    bool loading() const { return m_loading; }
    QString bodyText() const;
    // The action offered: "下载语言包并翻译", "重试翻译" or none.
    std::optional<QString> actionTitle() const;
    QPushButton* actionButton() const { return m_action; }

    QSize sizeForWidth(int limit) const override;

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    void placeChildren();
    void runAction();
    // The text's language, recognised once: every layout asks, and a peer's text can be long.
    const std::optional<QString>& language() const;

    QString m_text;
    QString m_target;
    bool m_manual;
    std::shared_ptr<TranslationService> m_service;
    Recognizer m_recognizer;
    mutable std::optional<std::optional<QString>> m_language;
    std::optional<QString> m_translated;
    std::optional<QString> m_status;
    bool m_needsDownload = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QLabel* m_header;
    QLabel* m_body;
    QPushButton* m_action;
};

} // namespace tessarin
