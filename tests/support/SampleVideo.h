#pragma once

// Short sample media made with GStreamer for the tests that import, publish or play them; the
// suite links gstreamer-1.0.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace tessarin::test {

// Runs a GStreamer pipeline that writes a file (its description ends in a filesink) to its end.
inline void writeMediaFile(const QByteArray& description)
{
    gst_init_check(nullptr, nullptr, nullptr);
    GstElement* pipeline = gst_parse_launch(description.constData(), nullptr);
    EXPECT_NE(pipeline, nullptr);
    if (!pipeline)
        return;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_TRUE(end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS) << description.constData();
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// The filesink that ends such a description.
inline QByteArray fileSink(const QString& path)
{
    return " ! filesink location=\"" + path.toUtf8() + "\"";
}

// Writes `path` with a pipeline (a description without its filesink), or with `bytes` as they are
// when there is none.
inline void writeMediaCase(const QString& path, const QByteArray& pipeline, const QByteArray& bytes)
{
    if (!pipeline.isEmpty()) {
        writeMediaFile(pipeline + fileSink(path));
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Writes a VP8 clip in WebM, 320 by 240, half a second, to `path`.
inline void writeSampleVideo(const QString& path)
{
    writeMediaFile("videotestsrc num-buffers=15 ! video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc ! webmmux"
                   + fileSink(path));
}

} // namespace tessarin::test
