/*
 * Turns the page's size into layout values, emitting a signal only when the panel flag or the
 * editor height really changes.
 */
#include "Tessarin/Chat/Conversation/ChatViewport.h"

#include <algorithm>

namespace tessarin {

void ChatViewport::update(double width, double height)
{
    const bool wide = width >= inlineInformationWidth; // false for NaN
    if (wide != m_showsInlineInformation) {
        m_showsInlineInformation = wide;
        emit showsInlineInformationChanged();
    }
    // Half the height less 60, but at least 34: 400 gives 140, 150 gives 34. Zero or NaN gives
    // 240.
    m_maximumEditorHeight = height > 0 ? std::max(height * 0.5 - 60.0, minimumEditorHeight) : 240.0;
    recomputeEditorHeight();
}

void ChatViewport::recomputeEditorHeight()
{
    const double target = m_maximumEditorHeight < m_requestedEditorHeight ? m_maximumEditorHeight : m_requestedEditorHeight;
    if (target != m_editorHeight) {
        m_editorHeight = target;
        emit editorHeightChanged();
    }
}

} // namespace tessarin
