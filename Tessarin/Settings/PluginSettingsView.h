#pragma once

#include <QWidget>

namespace tessarin {

// The plug-ins page: the program has no plug-ins, and the page says what is built in.
class PluginSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit PluginSettingsView(QWidget* parent = nullptr);
};

} // namespace tessarin
