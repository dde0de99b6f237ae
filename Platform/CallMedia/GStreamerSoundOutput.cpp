// GLib's headers first: they use names that Qt's keywords redefine.
#include <gst/gst.h>

#include "Platform/CallMedia/GStreamerSoundOutput.h"

#include <QFileInfo>
#include <QTimer>

#include <mutex>

namespace tessarin {

namespace {
// Owns one loaded pipeline. There is no GLib main loop here, so a 100 ms QTimer polls the bus
// instead, which needs a running Qt event loop on the creating thread.
class GStreamerSound final : public CallSound {
public:
    GStreamerSound(GstElement* pipeline, bool loop) : m_pipeline(pipeline), m_loop(loop)
    {
        m_bus.setInterval(100);
        QObject::connect(&m_bus, &QTimer::timeout, [this] { pollBus(); });
    }
    ~GStreamerSound() override
    {
        stop();
        // The pipeline has to be back in the NULL state, which stop() sees to, before its last
        // reference goes.
        gst_object_unref(m_pipeline);
    }
    bool play() override
    {
        // Dropping to NULL first rewinds, so play() on a running or finished sound starts it from
        // the beginning.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        m_bus.start();
        return true;
    }
    void stop() override
    {
        m_bus.stop();
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    }

private:
    void pollBus()
    {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        // The filtered pop discards messages of other types, which keeps the bus from filling up.
        while (GstMessage* message = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            const bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
            gst_message_unref(message);
            // For a looping sound, the flushing seek to 0 clears the end-of-stream state and the
            // same pipeline plays on. An error, or the end of a one-shot sound, ends the polling.
            if (ended && m_loop)
                gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
            else
                m_bus.stop();
        }
        gst_object_unref(bus);
    }

    GstElement* m_pipeline;
    bool m_loop;
    QTimer m_bus;
};
} // namespace

GStreamerSoundOutput::GStreamerSoundOutput(QString sink) : m_sink(std::move(sink)) {}

std::unique_ptr<CallSound> GStreamerSoundOutput::load(const QString& path, int loops)
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    if (!QFileInfo(path).isFile())
        return nullptr;
    GstElement* pipeline = gst_pipeline_new("call-sound");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("wavparse", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    // TRUE adds ghost pads, so a description of several elements links like a single sink.
    GstElement* sink = gst_parse_bin_from_description(m_sink.toUtf8().constData(), TRUE, nullptr);
    if (!pipeline || !source || !parse || !convert || !resample || !sink) {
        // Nothing has joined the pipeline yet, so each piece is released separately. After
        // gst_bin_add_many the pipeline owns them and releasing it is enough.
        for (GstElement* element : {pipeline, source, parse, convert, resample, sink}) {
            if (element)
                gst_object_unref(element);
        }
        return nullptr;
    }
    g_object_set(source, "location", QFileInfo(path).absoluteFilePath().toUtf8().constData(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, parse, convert, resample, sink, nullptr);
    if (!gst_element_link_many(source, parse, convert, resample, sink, nullptr)) {
        gst_object_unref(pipeline);
        return nullptr;
    }
    // A negative count such as -1 repeats until stop(); 0 or more plays once.
    return std::make_unique<GStreamerSound>(pipeline, loops < 0);
}

} // namespace tessarin
