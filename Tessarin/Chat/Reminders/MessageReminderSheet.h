#pragma once

#include "Tessarin/Platform/Notifications/ReminderCenter.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QDateTimeEdit;
class QLocale;
class QLabel;
class QVBoxLayout;

namespace tessarin {

// The reminder sheet of a message: a few ready-made times and a free date and time; the chosen
// moment becomes a local notification with the message's summary that leads back to its
// conversation. The sheet never closes itself: its caller closes it from onDone.
class MessageReminderSheet : public QDialog {
    Q_OBJECT
public:
    struct Preset {
        QString title;
        QDateTime date;
        friend bool operator==(const Preset&, const Preset&) = default;
    };
    using Done = std::function<void(std::optional<QDateTime>)>;

    MessageReminderSheet(ConversationID conversationID, QString summary, Done onDone,
                         std::shared_ptr<ReminderCenter> center, QWidget* parent = nullptr);

    static QList<Preset> presets(const QDateTime& now);
    // Abbreviated month, day, hour (with the AM/PM marker where the locale uses one) and minute.
    static QString dateText(const QDateTime& date, const QLocale& locale);
    // Asks for permission, adds the request, then calls onDone with the date or shows the failure.
    QCoro::Task<void> schedule(QDateTime date);
    void cancel();

    QString summary() const { return m_summary; }
    std::optional<QString> failure() const { return m_failure; }
    QDateTime custom() const { return m_custom; }
    QDateTimeEdit* picker() const { return m_picker; }
    QList<QWidget*> presetRows() const { return m_presetRows; }

    // Presents the sheet over a window; it closes itself once the caller's onDone ran.
    static MessageReminderSheet* present(QWidget* parent, ConversationID conversationID, QString summary, Done onDone,
                                         std::shared_ptr<ReminderCenter> center);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshPresets();
    void showFailure(const QString& text);

    ConversationID m_conversationID;
    QString m_summary;
    Done m_onDone;
    std::shared_ptr<ReminderCenter> m_center;
    QDateTime m_custom;
    std::optional<QString> m_failure;
    QVBoxLayout* m_presetBox;
    QList<QWidget*> m_presetRows;
    QDateTimeEdit* m_picker;
    QLabel* m_failureLabel;
};

} // namespace tessarin
