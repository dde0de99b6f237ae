#pragma once

#include <QDir>
#include <QUrl>

#include <gst/gst.h>

namespace tessarin {

// A one-second VP8 test clip of `width` by `height` in WebM, made with GStreamer as the
// application's own video handling is, for tours that show or post a video.
inline QUrl tourClip(const QDir& folder, const QString& name, int width, int height)
{
    const QString path = folder.filePath(name);
    gst_init_check(nullptr, nullptr, nullptr);
    const QByteArray description = "videotestsrc num-buffers=30 ! video/x-raw,width=" + QByteArray::number(width)
                                   + ",height=" + QByteArray::number(height) + ",framerate=30/1"
                                   " ! vp8enc ! webmmux ! filesink location=\"" + path.toUtf8() + "\"";
    if (GstElement* pipeline = gst_parse_launch(description.constData(), nullptr)) {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        if (GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
            gst_message_unref(end);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    return QUrl::fromLocalFile(path);
}

} // namespace tessarin
