#pragma once

// A short sample video made with GStreamer for the tests that import or publish one; the suite
// links gstreamer-1.0.

#include <QByteArray>
#include <QString>

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace tessarin::test {

// Writes a VP8 clip in WebM, 320 by 240, half a second, to `path`.
inline void writeSampleVideo(const QString& path)
{
    gst_init_check(nullptr, nullptr, nullptr);
    const QByteArray description = "videotestsrc num-buffers=15 ! video/x-raw,width=320,height=240,framerate=30/1"
                                   " ! vp8enc ! webmmux ! filesink location=\"" + path.toUtf8() + "\"";
    GstElement* pipeline = gst_parse_launch(description.constData(), nullptr);
    EXPECT_NE(pipeline, nullptr);
    if (!pipeline)
        return;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_TRUE(end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS);
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

} // namespace tessarin::test
