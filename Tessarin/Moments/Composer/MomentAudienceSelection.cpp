/*
 * Supplies the translated texts for an audience mode and turns a draft's choice into a concrete
 * list of viewers. The texts depend on the mode alone. The list comes from walking the friends
 * passed in and testing each against the set of the current mode.
 */
#include "Tessarin/Moments/Composer/MomentAudienceSelection.h"

#include <QCoreApplication>

namespace tessarin {

namespace MomentAudience {

QString title(MomentAudienceMode mode)
{
    switch (mode) {
    case MomentAudienceMode::everyone:
        return QCoreApplication::translate("MomentAudience", "公开");
    case MomentAudienceMode::onlyMe:
        return QCoreApplication::translate("MomentAudience", "私密");
    case MomentAudienceMode::included:
        return QCoreApplication::translate("MomentAudience", "谁可以看");
    case MomentAudienceMode::excluded:
        return QCoreApplication::translate("MomentAudience", "不给谁看");
    }
    // Reached only when the mode holds a value outside the four enumerators.
    return {};
}

QString subtitle(MomentAudienceMode mode)
{
    switch (mode) {
    case MomentAudienceMode::everyone:
        return QCoreApplication::translate("MomentAudience", "所有朋友可见");
    case MomentAudienceMode::onlyMe:
        return QCoreApplication::translate("MomentAudience", "仅自己可见");
    case MomentAudienceMode::included:
        return QCoreApplication::translate("MomentAudience", "选中的朋友可见");
    case MomentAudienceMode::excluded:
        return QCoreApplication::translate("MomentAudience", "选中的朋友不可见");
    }
    return {};
}

} // namespace MomentAudience

// An empty list means no friend may see the post, so a caller must keep it apart from nullopt.
// With friends [a, b, c] and the set {c, a, x}, included gives [a, c] and excluded gives [b]; x is
// not among the friends and has no effect.
std::optional<QList<UserID>> MomentAudienceSelection::audienceUserIDs(const QList<UserID>& friends) const
{
    QList<UserID> result;
    switch (mode) {
    case MomentAudienceMode::everyone:
        return std::nullopt;
    case MomentAudienceMode::onlyMe:
        return result;
    case MomentAudienceMode::included:
        for (const UserID& user : friends) {
            if (included.contains(user))
                result.append(user);
        }
        return result;
    case MomentAudienceMode::excluded:
        for (const UserID& user : friends) {
            if (!excluded.contains(user))
                result.append(user);
        }
        return result;
    }
    return result;
}

} // namespace tessarin
