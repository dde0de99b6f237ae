#pragma once

#include "Tessarin/Model/ContactSharedGroups.h"
#include "Tessarin/Model/ModelTask.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessarin {

class AppIconView;

// The groups a contact card's contact shares with the user: "读取中…" while they load and
// "暂不可用" when they cannot be read, then a row with their count that shows or hides them, a
// caption, and a row per group that opens it.
class ContactSharedGroupsSection : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<ContactSharedGroups>(UserID contact, TaskHandle task)>;

    ContactSharedGroupsSection(Loader loader, UserID contact, QWidget* parent = nullptr);
    // The loading ends with the section.
    ~ContactSharedGroupsSection() override;

    void load();
    bool isLoaded() const { return m_groups.has_value(); }

    // Parts, for tests and the tour.
    QLabel* stateLabel() const { return m_state; }
    QPushButton* toggle() const { return m_toggle; }
    QLabel* caption() const { return m_caption; }

signals:
    void groupOpened(const ConversationID& group);

private:
    QCoro::Task<void> run(TaskHandle task);
    void rebuild();

    Loader m_loader;
    UserID m_contact;
    TaskHandle m_task;
    bool m_showing = false;
    std::optional<ContactSharedGroups> m_groups;
    bool m_failed = false;

    QWidget* m_loading;
    QLabel* m_state;
    QPushButton* m_toggle;
    QLabel* m_count;
    AppIconView* m_chevron;
    QLabel* m_caption;
    QVBoxLayout* m_rows;
};

} // namespace tessarin
