#pragma once

// The moment operations' own failures. Each has one case, carries no message text and compares
// by case; the texts below are for logs only.

#include <QString>

#include <exception>

namespace tessarin {

namespace detail {
template <typename KindEnum, const char* Text>
class SingleCaseError : public std::exception {
public:
    using Kind = KindEnum;

    explicit SingleCaseError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const { return QString::fromUtf8(Text); }
    const char* what() const noexcept override { return Text; }

    friend bool operator==(const SingleCaseError& a, const SingleCaseError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

inline constexpr char kFeedNotInitialized[] = "moments feed tracking has not been initialised";
inline constexpr char kActivityNotInitialized[] = "moments activity tracking has not been initialised";
inline constexpr char kInvalidPresenceResponse[] = "the comment presence answer names comments not asked about";
inline constexpr char kInvalidLikeSnapshot[] = "the like snapshot has a like of another post or a liker twice";

enum class MomentFeedErrorKind { notInitialized };
enum class MomentActivityErrorKind { notInitialized };
enum class MomentCommentCacheErrorKind { invalidPresenceResponse };
enum class MomentLikeSnapshotErrorKind { invalidSnapshot };
} // namespace detail

// The feed was asked to refresh before it was initialised.
using MomentFeedError = detail::SingleCaseError<detail::MomentFeedErrorKind, detail::kFeedNotInitialized>;
// Activity was asked to refresh before it was initialised.
using MomentActivityError =
    detail::SingleCaseError<detail::MomentActivityErrorKind, detail::kActivityNotInitialized>;
// The server's answer about which comments exist names a comment that was not asked about.
using MomentCommentCacheError =
    detail::SingleCaseError<detail::MomentCommentCacheErrorKind, detail::kInvalidPresenceResponse>;
// A like snapshot with a like of another post, or two likes of one liker.
using MomentLikeSnapshotError =
    detail::SingleCaseError<detail::MomentLikeSnapshotErrorKind, detail::kInvalidLikeSnapshot>;

} // namespace tessarin
