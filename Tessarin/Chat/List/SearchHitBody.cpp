#include "Tessarin/Chat/List/SearchHitBody.h"

#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/TextHead.h"

#include <algorithm>

namespace tessarin {

QString searchHitBody(const QFontMetrics& metrics, const QString& text, const QRect& room)
{
    const QString body = linePreview(text);
    const int elidedWidth = room.width() * 2 - metrics.averageCharWidth() * 2;
    QString shown;
    // A head wrapped taller than the room means the whole text is too: its lines are the whole
    // text's, only its last one shorter. Three lines are also more than the elided two: a head
    // of five shaped twice as many emoji, and Qt loads each again at every shaping.
    const double filling = double(std::max(room.width(), 1)) * 3;
    tryHeads(body, lengthFilling(metrics, body, filling), [&](const QString& head, bool whole) {
        if (metrics.boundingRect(room, Qt::TextWordWrap, head).height() <= room.height()) {
            shown = head;
            return whole;
        }
        shown = metrics.elidedText(head, Qt::ElideRight, elidedWidth);
        return whole || shown.size() + headMargin <= head.size();
    });
    return shown;
}

} // namespace tessarin
