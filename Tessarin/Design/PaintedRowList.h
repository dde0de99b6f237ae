#pragma once

#include <QListView>

namespace tessarin {

// A list of painted rows of one height on its parent's background: scrolled by the pixel,
// nothing selected (rows show their own state) and no frame.
inline void makePaintedRowList(QListView* list)
{
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setUniformItemSizes(true);
    list->setResizeMode(QListView::Adjust);
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
}

} // namespace tessarin
