#pragma once

#include <QPointer>
#include <QPushButton>

namespace tessarin {

class DirectUpdater;

// A button that asks the updater to check for updates; disabled while a check runs or without
// an updater. The updater's own answers (up to date, the update page) follow from there.
class DirectUpdateButton : public QPushButton {
    Q_OBJECT
public:
    DirectUpdateButton(const QString& title, DirectUpdater* updater, QWidget* parent = nullptr);

private:
    void follow();

    QPointer<DirectUpdater> m_updater;
};

} // namespace tessarin
