#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>

namespace tessarin {

// Rendered icons for places that want an image (menus, buttons, labels): one mask per icon,
// variant and size, rendered once and tinted with the colour of the place that shows it.
// Main thread only.
class AppIconImageCache {
public:
    static AppIconImageCache& shared();

    // The black mask at the device pixel ratio; the same image object for equal keys.
    QImage image(AppIcon icon, AppIconVariant variant, double size);
    // The mask tinted with `color`.
    QPixmap pixmap(AppIcon icon, AppIconVariant variant, double size, const QColor& color);

private:
    struct Key {
        AppIcon icon;
        AppIconVariant variant;
        double size;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed)
    {
        return qHashMulti(seed, int(key.icon), int(key.variant), key.size);
    }
    QHash<Key, QImage> m_storage;
};

} // namespace tessarin
