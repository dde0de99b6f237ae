#pragma once

#include <QHash>
#include <QLocale>
#include <QWidget>

#include <functional>

namespace tessarin {

// Whether a cached section is the one on screen; a plain flag its content reads.
struct SectionActivity {
    bool isActive = false;
};

// A section's content: built once, refreshed when what it depends on changed.
class SectionContent : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Re-reads what the root view hands down (compact flag, selection, text scale, …).
    virtual void refresh() {}
    const SectionActivity* activity() const { return m_activity; }

private:
    friend class CachedSectionView;
    const SectionActivity* m_activity = nullptr;
};

// Shows one section at a time and keeps every section it has shown alive: switching away
// only hides the section's widget, so its state and scroll positions survive.
class CachedSectionView : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<SectionContent*(const QString& key)>;

    explicit CachedSectionView(Factory factory, QWidget* parent = nullptr);
    ~CachedSectionView() override;

    // Shows `key`, creating its content on first use. The content is refreshed when the
    // revision or the inherited appearance and locale differ from what it last saw, or always
    // with `alwaysRefresh`.
    void update(const QString& key, size_t revision, bool alwaysRefresh);

    SectionContent* host(const QString& key) const { return m_hosts.value(key); }
    const SectionActivity* activity(const QString& key) const;
    QString activeKey() const { return m_activeKey; }
    qint64 rootUpdates() const { return m_rootUpdates; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Environment {
        QRgb window = 0;
        QLocale locale;
        bool operator==(const Environment&) const = default;
    };
    Environment environment() const;

    Factory m_factory;
    QHash<QString, SectionContent*> m_hosts;
    QHash<QString, SectionActivity*> m_activities;
    QHash<QString, size_t> m_revisions;
    QHash<QString, Environment> m_environments;
    QString m_activeKey;
    qint64 m_rootUpdates = 0;
};

} // namespace tessarin
