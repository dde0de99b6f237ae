#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

class QPalette;
class QWidget;

namespace tessarin {

enum class Appearance { light, dark };

// One colour of the design system with its light and dark value (equal for fixed tokens).
struct ColorToken {
    QColor light;
    QColor dark;
    QColor resolve(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
    // The value for the appearance the widget is drawn in.
    QColor in(const QWidget* widget) const;
};

// The design system's shared vocabulary: colours, the stable string hash of default avatars
// and the time labels. Tokens are built once, on first use.
namespace DesignTokens {

const ColorToken& accent();
const ColorToken& callDanger();
const ColorToken& outgoingBubble();
const ColorToken& outgoingBubbleText();
const ColorToken& incomingBubble();
const ColorToken& incomingBubbleText();
const ColorToken& link();
const ColorToken& outgoingLink();
const ColorToken& nameLink();
const ColorToken& selection();
const ColorToken& separator();
const ColorToken& danger();
// The colour of text buttons.
const ColorToken& linkText();
const ColorToken& panelBackground();
const ColorToken& contentBackground();
const ColorToken& railBackground();
const ColorToken& groupTileBackground();
// The label colours of the platform, which the tokens above build on.
const ColorToken& primaryLabel();
const ColorToken& secondaryLabel();
// The platform's standard red and orange (banners, warnings).
const ColorToken& systemRed();
const ColorToken& systemOrange();

// Names some screens use for the same colours.
inline const ColorToken& brandGreen() { return accent(); }
inline const ColorToken& alertRed() { return danger(); }
inline const ColorToken& mutedBlue() { return nameLink(); }
inline const ColorToken& chatBackground() { return contentBackground(); }
inline const ColorToken& headerBackground() { return contentBackground(); }
inline const ColorToken& subtleSurface() { return contentBackground(); }
inline const ColorToken& softFill() { return incomingBubble(); }
inline const ColorToken& dangerRed() { return danger(); }
inline const ColorToken& primaryText() { return primaryLabel(); }
inline const ColorToken& pageBackground() { return contentBackground(); }
inline const ColorToken& secondaryBackground() { return panelBackground(); }
inline const ColorToken& accentBlue() { return nameLink(); }
inline const ColorToken& momentName() { return nameLink(); }
inline const ColorToken& paneBackground() { return contentBackground(); }
inline const ColorToken& mediaPlaceholder() { return panelBackground(); }
inline const ColorToken& subtleFill() { return panelBackground(); }
inline const ColorToken& cardSurface() { return panelBackground(); }
inline const ColorToken& accentGreen() { return selection(); }
inline const ColorToken& hairline() { return separator(); }

// The appearance a widget is drawn in, read from its palette.
Appearance appearanceOf(const QWidget* widget);
// The application palette of an appearance, built from the tokens.
QPalette palette(Appearance appearance);

// djb2 over Unicode scalar values: h = h × 33 + s from 5381, modulo 2^32.
quint32 stableHash(const QString& text);
// The default avatar colour of a name: hue (hash mod 360)/360, saturation 0.42, brightness 0.68.
QColor defaultAvatarColor(const QString& name);

// "%02d:%02d" of hour and minute in local time.
QString timeOfDay(const QDateTime& date);
// Conversation list rows: time today, "昨天", weekday up to 6 days back, else a short date.
QString listTimestamp(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// Timeline separators: like the list label, always followed by the clock time.
QString messageTimestamp(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
// "刚刚", "%d 分钟前", "%d 小时前", "昨天", then weekday or date.
QString relativeTime(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

} // namespace DesignTokens
} // namespace tessarin
