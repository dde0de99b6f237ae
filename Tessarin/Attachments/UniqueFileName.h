#pragma once

#include <QSet>
#include <QString>

namespace tessarin {

// "name.ext", then "name(1).ext", "name(2).ext", … until nothing in the folder has the name (not
// even a dangling link, which a write would follow) and, whatever its letter case, it is not in
// `taken`; the name returned is added to `taken` in lower case. A name without an extension, or
// with only a leading dot, gets its counter at the end.
QString uniqueFileName(const QString& folder, const QString& name, QSet<QString>& taken);

} // namespace tessarin
