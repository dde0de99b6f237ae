// GLib's headers first: they use names that Qt's keywords redefine.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "Platform/CallMedia/AudioDevice.h"

#include "Platform/Logging/LogCategories.h"

#include <mutex>

namespace tessarin {

namespace {
// Both pipelines use this format, and the frame size in onSample rests on it: S16LE mono takes 2
// bytes a sample, so 960 samples make 1920 bytes, or 20 ms at 48 kHz. Change it together with
// frameSamples and sampleRate.
const char* rawCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved";

// start() calls this before it builds a pipeline, as GStreamer must be initialised first. The once
// flag lets several devices share one initialisation.
void initialiseGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// A live test source delivers buffers at real-time pace; a non-live one would run as fast as the
// sink takes them.
const char* silentSource = "audiotestsrc is-live=true wave=silence";
const char* discardingSink = "fakesink sync=false";

// The auto-detecting source and sink fall back to a test source or a fake sink when the system
// has no audio device; the pipeline then plays, but nothing of a person goes in or out.
bool choseFallback(GstElement* pipeline)
{
    // Gives an empty name for a null element or one without a factory, so the comparisons below
    // simply fail to match.
    const auto factoryName = [](GstElement* element) -> QByteArray {
        GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
        return factory ? QByteArray(GST_OBJECT_NAME(factory)) : QByteArray();
    };
    bool fallback = false;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (!fallback && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        // gst_object_get_parent returns a new reference, which is dropped as soon as the parent's
        // factory name is known.
        GstObject* parent = gst_object_get_parent(GST_OBJECT(element));
        const QByteArray parentName = parent && GST_IS_ELEMENT(parent) ? factoryName(GST_ELEMENT(parent)) : QByteArray();
        if (parent)
            gst_object_unref(parent);
        const QByteArray name = factoryName(element);
        // The parent decides: a test source or fake sink counts only inside an auto element. An
        // "audiotestsrc" named in the description itself sits directly in the pipeline and passes,
        // as do the two replacements above.
        fallback = (parentName == "autoaudiosrc" || parentName == "autoaudiosink")
            && (name == "audiotestsrc" || name == "fakesrc" || name == "fakesink");
        // Drops the reference held on this element so that the value can take the next one.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return fallback;
}

// Starts a pipeline. Devices open on the way to READY, synchronously; a live pipeline does not
// preroll, so waiting for PLAYING would only wait for its first buffer (the speaker's never
// comes before the call's media does).
bool startPlaying(GstElement* pipeline, QString* error)
{
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("音频设备无法打开");
        return false;
    }
    // This check has to follow the state change, because the auto elements pick their child while
    // they open.
    if (choseFallback(pipeline)) {
        *error = QStringLiteral("没有音频设备");
        return false;
    }
    return true;
}

// Returns null with *error set on failure. GStreamer can report an error and still hand back a
// partial pipeline, so that one is dropped too.
GstElement* parse(const QString& description, QString* error)
{
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
    if (parseError) {
        *error = QString::fromUtf8(parseError->message);
        g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return nullptr;
    }
    return pipeline;
}

// Takes the pointers by reference and nulls them, so a second call does nothing. The pipeline must
// reach NULL before its last reference goes; the end element carries its own reference from
// gst_bin_get_by_name.
void release(GstElement*& pipeline, GstElement*& end)
{
    if (pipeline)
        gst_element_set_state(pipeline, GST_STATE_NULL);
    if (end)
        gst_object_unref(end);
    if (pipeline)
        gst_object_unref(pipeline);
    pipeline = nullptr;
    end = nullptr;
}
} // namespace

struct AudioDevice::Native {
    GstElement* capture = nullptr;
    GstElement* playback = nullptr;
    GstElement* appSink = nullptr;
    GstElement* appSrc = nullptr;
    AudioDevice* owner = nullptr;
    QByteArray pending; // captured bytes not yet a whole frame (streaming thread only)

    bool openCapture(const QString& source, QString* error)
    {
        // With drop=true a full queue of 50 buffers loses its oldest one instead of blocking the
        // capture, and sync=false hands samples over without waiting for the clock.
        capture = parse(source + QStringLiteral(" ! audioconvert ! audioresample ! ") + QLatin1String(rawCaps)
                            + QStringLiteral(" ! appsink name=out sync=false max-buffers=50 drop=true"),
                        error);
        if (capture)
            appSink = gst_bin_get_by_name(GST_BIN(capture), "out");
        // When parsing failed, parse() has already set the reason, so only a pipeline without its
        // sink needs one here.
        if (capture && !appSink)
            *error = QStringLiteral("音频管线不完整");
        if (!appSink) {
            closeCapture();
            return false;
        }
        // The callbacks are in place before the pipeline starts, so the first buffer already
        // reaches onSample.
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(appSink), &callbacks, this, nullptr);
        if (!startPlaying(capture, error)) {
            closeCapture();
            return false;
        }
        return true;
    }

    bool openPlayback(const QString& sink, QString* error)
    {
        // do-timestamp stamps each buffer as it is pushed, which is why play() sets no times
        // itself.
        playback = parse(QStringLiteral("appsrc name=in is-live=true format=time do-timestamp=true caps=")
                             + QLatin1String(rawCaps) + QStringLiteral(" ! audioconvert ! audioresample ! ") + sink,
                         error);
        if (playback)
            appSrc = gst_bin_get_by_name(GST_BIN(playback), "in");
        if (playback && !appSrc)
            *error = QStringLiteral("音频管线不完整");
        if (!appSrc || !startPlaying(playback, error)) {
            closePlayback();
            return false;
        }
        return true;
    }

    // Going to NULL first ends the streaming thread's work, so after it nothing runs onSample
    // while the callbacks are removed and pending is cleared. Also handles a capture that opened
    // only halfway.
    void closeCapture()
    {
        if (capture)
            gst_element_set_state(capture, GST_STATE_NULL);
        if (appSink) {
            GstAppSinkCallbacks none{};
            gst_app_sink_set_callbacks(GST_APP_SINK(appSink), &none, nullptr, nullptr);
        }
        release(capture, appSink);
        pending.clear();
    }

    void closePlayback() { release(playback, appSrc); }

    // Runs on GStreamer's streaming thread: gathers bytes in pending and posts whole frames to the
    // owner's thread.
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
        // Buffers need not match the frame size: 2500 bytes give one frame of 1920 and leave 580
        // for the next call.
        while (self->pending.size() >= frameBytes) {
            const QByteArray frame = self->pending.left(frameBytes);
            self->pending.remove(0, frameBytes);
            // The lambda holds its own copy of the frame, so pending can change meanwhile. With
            // the owner as context, Qt delivers on its thread and discards the call if the owner
            // is gone.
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
    // Native has no destructor that closes the pipelines, and the streaming thread uses its raw
    // pointer, so they must stop before m_native is freed.
    stop();
}

// Opens the capture, then the playback, each with its replacement as second try. The first failure
// goes only to the log; *error is filled when a replacement fails as well.
bool AudioDevice::start(QString* error)
{
    initialiseGStreamer();
    Native& n = *m_native;
    // A running device is left as it is, and its hasInput() and hasOutput() answers stay.
    if (n.capture)
        return true;
    QString reason;
    m_hasInput = n.openCapture(m_source, &reason);
    if (!m_hasInput) {
        qCWarning(log::call, "麦克风无法打开，改为发送静音: %s", qUtf8Printable(reason));
        if (!n.openCapture(QLatin1String(silentSource), error)) {
            stop();
            return false;
        }
    }
    m_hasOutput = n.openPlayback(m_sink, &reason);
    if (!m_hasOutput) {
        qCWarning(log::call, "扬声器无法打开，收到的声音不播放: %s", qUtf8Printable(reason));
        if (!n.openPlayback(QLatin1String(discardingSink), error)) {
            // The capture is already running here, so it is closed too and a failed start leaves
            // nothing open.
            stop();
            return false;
        }
    }
    return true;
}

void AudioDevice::stop()
{
    Native& n = *m_native;
    n.closeCapture();
    n.closePlayback();
}

void AudioDevice::play(const QByteArray& frame)
{
    // Without an open playback the frame is dropped silently.
    if (!m_native->appSrc)
        return;
    // The samples are copied, so the caller's array may go at once. The push takes over the
    // buffer, hence no unref here.
    GstBuffer* buffer = gst_buffer_new_memdup(frame.constData(), static_cast<gsize>(frame.size()));
    gst_app_src_push_buffer(GST_APP_SRC(m_native->appSrc), buffer);
}

} // namespace tessarin
