#pragma once

#include <QPainterPath>
#include <QString>

#include <mutex>
#include <unordered_map>

namespace tessarin {

// One drawing element of a built-in icon, in units of the 24-unit icon grid.
struct IconElement {
    enum class Kind { path, circle, rect, fillPath, fillCircle, fillRect };

    Kind kind = Kind::path;
    QString data;             // path and fillPath
    bool evenOdd = false;     // fillPath
    double x = 0, y = 0;      // centre of circles, origin of rectangles
    double width = 0, height = 0;
    double radius = 0;        // of circles, or the corner radius of rectangles

    static IconElement path(const char* d) { return {Kind::path, QString::fromLatin1(d)}; }
    static IconElement fillPath(const char* d, bool evenOdd = false) { return {Kind::fillPath, QString::fromLatin1(d), evenOdd}; }
    static IconElement circle(double cx, double cy, double r) { return {Kind::circle, {}, false, cx, cy, 0, 0, r}; }
    static IconElement fillCircle(double cx, double cy, double r) { return {Kind::fillCircle, {}, false, cx, cy, 0, 0, r}; }
    static IconElement rect(double x, double y, double w, double h, double r = 0) { return {Kind::rect, {}, false, x, y, w, h, r}; }
    static IconElement fillRect(double x, double y, double w, double h, double r = 0) { return {Kind::fillRect, {}, false, x, y, w, h, r}; }

    bool filled() const { return kind == Kind::fillPath || kind == Kind::fillCircle || kind == Kind::fillRect; }
    // The element's geometry in grid units; path data come from the shared path cache.
    QPainterPath resolvedPath() const;
    // Equal for equal elements, different otherwise.
    QString description() const;
};

// Parsed path data, one entry per distinct text for the life of the process. Any thread.
class PathCache {
public:
    static PathCache& shared();
    QPainterPath path(const QString& data);

private:
    std::mutex m_lock;
    std::unordered_map<QString, QPainterPath> m_storage;
};

} // namespace tessarin
