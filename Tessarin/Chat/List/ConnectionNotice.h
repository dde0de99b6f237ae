#pragma once

#include <QWidget>

class QLabel;

namespace tessarin {

class AppModel;

// The strip above a screen while the chat connection is not up: "连接中…" with a spinner, and
// the network warning while the network is unavailable. Takes no space while connected.
class ConnectionNotice : public QWidget {
    Q_OBJECT
public:
    ConnectionNotice(AppModel* model, bool showIndicator, bool showWarning, QWidget* parent = nullptr);

    bool showsIndicatorRow() const;
    bool showsWarningRow() const;

private:
    void refresh();

    AppModel* m_model;
    bool m_showIndicator;
    bool m_showWarning;
    QWidget* m_indicatorRow;
    QWidget* m_warningRow;
};

} // namespace tessarin
