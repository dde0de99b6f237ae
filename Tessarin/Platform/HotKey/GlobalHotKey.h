#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <optional>

namespace tessarin {

// One system-wide key combination that works while another application is active: a key
// grab on the X11 root window. Other sessions (Wayland, offscreen) cannot grab keys and
// report it.
class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class Result { registered, refused, unsupported };

    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    Result registerCombination(QKeyCombination combination);
    void unregister();
    bool isRegistered() const { return m_keycode != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void pressed();

private:
    quint8 m_keycode = 0;
    quint16 m_modifiers = 0;
    bool m_filterInstalled = false;
};

} // namespace tessarin
