/*
 * Reads a timeline page straight from its bytes, without building a JSON document. A scanner steps
 * through the text once, a post reader uses it to fill one record, and the page function repeats
 * that for the posts array. Each step returns none at the first thing outside the plain shape, and
 * that result travels up so the whole page is given up. None therefore means "use the full
 * reader", not "bad page", while an empty list is a real result.
 */
#include "TessarinKit/API/TimelinePageScan.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string_view>

namespace tessarin {

namespace {

// Reads tokens off the front of the page; every read gives up on anything outside the plain shape.
class Scanner {
public:
    explicit Scanner(QByteArrayView text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    // On a mismatch only white space has been consumed, so the caller can go on to try another
    // token at the same place.
    bool take(char token)
    {
        skipSpace();
        if (m_at == m_end || *m_at != token)
            return false;
        ++m_at;
        return true;
    }

    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }

    // Returns a view into the scanned bytes, valid only while they live. Escapes and bytes outside
    // printable ASCII give none, so the view needs no unescaping.
    std::optional<std::string_view> string()
    {
        if (!take('"'))
            return std::nullopt;
        const char* start = m_at;
        for (; m_at != m_end && *m_at != '"'; ++m_at) {
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte < 0x20 || byte > 0x7e || byte == '\\')
                return std::nullopt;
        }
        // The text ended before the closing quote.
        if (m_at == m_end)
            return std::nullopt;
        // The length is taken at the closing quote, then the position steps past it. For "ct" the
        // length is 2.
        return std::string_view(start, std::size_t(m_at++ - start));
    }

    // A fraction or exponent after the digits is left unread, and the token after the value
    // then fails to match.
    std::optional<qint64> integer()
    {
        skipSpace();
        const bool negative = m_at != m_end && *m_at == '-';
        if (negative)
            ++m_at;
        const char* digits = m_at;
        // A very long run of digits wraps this unsigned value harmlessly, because the count check
        // below then refuses it.
        std::uint64_t value = 0;
        for (; m_at != m_end && *m_at >= '0' && *m_at <= '9'; ++m_at)
            value = value * 10 + std::uint64_t(*m_at - '0');
        const std::ptrdiff_t count = m_at - digits;
        // 18 digits stay below 2^63; a leading zero is not JSON, and "-0" may read as a double.
        if (count == 0 || count > 18 || (*digits == '0' && (count > 1 || negative)))
            return std::nullopt;
        return negative ? -qint64(value) : qint64(value);
    }

private:
    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    const char* m_at;
    const char* m_end;
};

QString latin1(std::string_view text)
{
    // Exact for the scanner's strings, which hold only ASCII.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::optional<MomentPostDTO> scanPost(Scanner& scan)
{
    // The order must match names below, since an index found there is compared with these
    // constants.
    enum Key { postId, authorUid, epochId, hdr, ct, sig, createdAt };
    constexpr std::array<std::string_view, 7> names{"postId", "authorUid", "epochId", "hdr", "ct", "sig", "createdAt"};
    if (!scan.take('{'))
        return std::nullopt;
    MomentPostDTO post;
    // One bit per key: epochId has index 2 and sets bit value 4.
    unsigned seen = 0;
    do {
        const std::optional<std::string_view> name = scan.string();
        if (!name || !scan.take(':'))
            return std::nullopt;
        std::size_t key = 0;
        while (key < names.size() && names[key] != *name)
            ++key;
        // An unknown or repeated key is left to the JSON reader.
        if (key == names.size() || (seen & (1u << key)) != 0)
            return std::nullopt;
        seen |= 1u << key;
        if (key == epochId || key == createdAt) {
            const std::optional<qint64> number = scan.integer();
            if (!number)
                return std::nullopt;
            (key == epochId ? post.epochId : post.createdAt) = *number;
            // In a do-while loop this jumps to the condition, so the comma after a number is still
            // consumed.
            continue;
        }
        const std::optional<std::string_view> text = scan.string();
        if (!text)
            return std::nullopt;
        QString& field = key == postId ? post.postId : key == authorUid ? post.authorUid
                       : key == hdr    ? post.hdr
                       : key == ct     ? post.ct
                                       : post.sig;
        field = latin1(*text);
    } while (scan.take(','));
    // Seven keys give the mask 127, so a post lacking any of them is refused. A trailing comma has
    // already failed, as a key must follow it.
    if (!scan.take('}') || seen != (1u << names.size()) - 1)
        return std::nullopt;
    return post;
}

} // namespace

std::optional<QList<MomentPostDTO>> scanTimelinePage(QByteArrayView body)
{
    Scanner scan(body);
    if (!scan.take('{') || scan.string() != std::optional<std::string_view>("posts") || !scan.take(':') ||
        !scan.take('['))
        return std::nullopt;
    QList<MomentPostDTO> posts;
    // An empty array skips the loop and yields an empty list.
    if (!scan.take(']')) {
        do {
            std::optional<MomentPostDTO> post = scanPost(scan);
            if (!post)
                return std::nullopt;
            posts.append(std::move(*post));
        } while (scan.take(','));
        if (!scan.take(']'))
            return std::nullopt;
    }
    // The posts array must be the only member and nothing may follow the object; a page with a
    // further key goes to the full reader.
    if (!scan.take('}') || !scan.atEnd())
        return std::nullopt;
    return posts;
}

} // namespace tessarin
