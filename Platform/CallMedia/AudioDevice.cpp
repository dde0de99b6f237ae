// GLib's headers first: they use names that Qt's keywords redefine.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "Platform/CallMedia/AudioDevice.h"

#include <mutex>

namespace tessarin {

namespace {
const char* rawCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

void initialiseGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

bool waitForPlaying(GstElement* pipeline, QString* error)
{
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("音频管线无法启动");
        return false;
    }
    GstState state = GST_STATE_NULL;
    const GstStateChangeReturn result = gst_element_get_state(pipeline, &state, nullptr, 3 * GST_SECOND);
    if (result == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("音频设备不可用");
        return false;
    }
    return true;
}
} // namespace

struct AudioDevice::Native {
    GstElement* capture = nullptr;
    GstElement* playback = nullptr;
    GstElement* appSink = nullptr;
    GstElement* appSrc = nullptr;
    AudioDevice* owner = nullptr;
    QByteArray pending; // captured bytes not yet a whole frame (streaming thread only)
    quint64 played = 0;

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        auto* self = static_cast<Native*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            self->pending.append(reinterpret_cast<const char*>(map.data), static_cast<qsizetype>(map.size));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        constexpr qsizetype frameBytes = frameSamples * 2;
        while (self->pending.size() >= frameBytes) {
            const QByteArray frame = self->pending.left(frameBytes);
            self->pending.remove(0, frameBytes);
            QMetaObject::invokeMethod(self->owner, [owner = self->owner, frame] { emit owner->captured(frame); },
                                      Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
    }
};

AudioDevice::AudioDevice(QString source, QString sink, QObject* parent)
    : QObject(parent), m_native(std::make_unique<Native>()), m_source(std::move(source)), m_sink(std::move(sink))
{
    m_native->owner = this;
}

AudioDevice::~AudioDevice()
{
    stop();
}

bool AudioDevice::start(QString* error)
{
    initialiseGStreamer();
    Native& n = *m_native;
    if (n.capture)
        return true;
    GError* parseError = nullptr;
    const QByteArray captureText = (m_source + QStringLiteral(" ! audioconvert ! audioresample ! ") + QLatin1String(rawCaps)
                                    + QStringLiteral(" ! appsink name=out sync=false max-buffers=50 drop=true"))
                                       .toUtf8();
    n.capture = gst_parse_launch(captureText.constData(), &parseError);
    if (parseError) {
        *error = QString::fromUtf8(parseError->message);
        g_error_free(parseError);
        stop();
        return false;
    }
    const QByteArray playbackText = (QStringLiteral("appsrc name=in is-live=true format=time do-timestamp=true caps=")
                                     + QLatin1String(rawCaps) + QStringLiteral(" ! audioconvert ! audioresample ! ")
                                     + m_sink)
                                        .toUtf8();
    n.playback = gst_parse_launch(playbackText.constData(), &parseError);
    if (parseError) {
        *error = QString::fromUtf8(parseError->message);
        g_error_free(parseError);
        stop();
        return false;
    }
    n.appSink = gst_bin_get_by_name(GST_BIN(n.capture), "out");
    n.appSrc = gst_bin_get_by_name(GST_BIN(n.playback), "in");
    if (!n.appSink || !n.appSrc) {
        *error = QStringLiteral("音频管线不完整");
        stop();
        return false;
    }
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = Native::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(n.appSink), &callbacks, &n, nullptr);
    if (!waitForPlaying(n.capture, error) || !waitForPlaying(n.playback, error)) {
        stop();
        return false;
    }
    return true;
}

void AudioDevice::stop()
{
    Native& n = *m_native;
    if (n.capture) {
        gst_element_set_state(n.capture, GST_STATE_NULL);
        if (n.appSink) {
            GstAppSinkCallbacks none{};
            gst_app_sink_set_callbacks(GST_APP_SINK(n.appSink), &none, nullptr, nullptr);
        }
    }
    if (n.playback)
        gst_element_set_state(n.playback, GST_STATE_NULL);
    if (n.appSink)
        gst_object_unref(n.appSink);
    if (n.appSrc)
        gst_object_unref(n.appSrc);
    if (n.capture)
        gst_object_unref(n.capture);
    if (n.playback)
        gst_object_unref(n.playback);
    n = Native{};
    n.owner = this;
}

void AudioDevice::play(const QByteArray& frame)
{
    if (!m_native->appSrc)
        return;
    GstBuffer* buffer = gst_buffer_new_memdup(frame.constData(), static_cast<gsize>(frame.size()));
    gst_app_src_push_buffer(GST_APP_SRC(m_native->appSrc), buffer);
}

} // namespace tessarin
