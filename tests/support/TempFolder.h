#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tessarin::test {

// A private scratch folder (0700) under the build's own temporary area, removed with the object.
class TempFolder {
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

} // namespace tessarin::test
