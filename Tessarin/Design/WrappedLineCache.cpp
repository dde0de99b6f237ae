/*
 * Keeps the most recently wrapped texts, found by comparing all four inputs.
 */
#include "Tessarin/Design/WrappedLineCache.h"

#include <algorithm>

namespace tessarin {

WrappedLineCache::WrappedLineCache(int capacity)
    : m_capacity(std::max(1, capacity))
{
}

const WrappedText& WrappedLineCache::text(const QString& text, const QFont& font, double width, const LineWrapping& wrapping)
{
    // The cheap comparisons come first. A hit does not move the entry forward, so the oldest made
    // is dropped, not the least used.
    for (const Kept& kept : m_kept)
        if (kept.width == width && kept.wrapping == wrapping && kept.text == text && kept.font == font)
            return kept.lines;
    if (int(m_kept.size()) == m_capacity)
        m_kept.pop_back();
    m_kept.push_front({text, font, width, wrapping, WrappedText(text, font, width, wrapping)});
    return m_kept.front().lines;
}

} // namespace tessarin
