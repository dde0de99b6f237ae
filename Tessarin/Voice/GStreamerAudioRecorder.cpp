// GLib's headers first: they use names that Qt's keywords redefine.
#include <gst/gst.h>

#include "Tessarin/Voice/GStreamerAudioRecorder.h"
#include "Tessarin/Voice/GStreamerSetup.h"

#include <QFile>

#include <cmath>

namespace tessarin {

GStreamerAudioRecorder::GStreamerAudioRecorder(QString path, const AudioRecordingSettings& settings,
                                               const QString& source)
    : m_path(std::move(path))
{
    initialiseGStreamer();
    const QString description =
        QStringLiteral("%1 ! audioconvert name=convert ! audioresample ! audio/x-raw,rate=%2,channels=%3 ! "
                       "level name=meter interval=50000000 post-messages=true ! avenc_aac name=encoder ! "
                       "aacparse ! mp4mux ! filesink name=file")
            .arg(source, QString::number(settings.sampleRate), QString::number(settings.channels));
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        const QString message = QString::fromUtf8(error->message);
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        throw CreationError(message);
    }
    m_pipeline = pipeline;
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(m_pipeline), "encoder");
    GstElement* file = gst_bin_get_by_name(GST_BIN(m_pipeline), "file");
    if (encoder) {
        g_object_set(encoder, "bitrate", gint(settings.bitRate), nullptr);
        gst_object_unref(encoder);
    }
    if (file) {
        g_object_set(file, "location", QFile::encodeName(m_path).constData(), nullptr);
        gst_object_unref(file);
    }
    m_bus = gst_element_get_bus(m_pipeline);
}

GStreamerAudioRecorder::~GStreamerAudioRecorder()
{
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_bus);
    gst_object_unref(m_pipeline);
}

AudioFileRecorder::Factory GStreamerAudioRecorder::factory(QString source)
{
    return [source](const QString& path, const AudioRecordingSettings& settings) {
        return std::make_shared<GStreamerAudioRecorder>(path, settings, source);
    };
}

bool GStreamerAudioRecorder::prepareToRecord()
{
    // A live source does not preroll; paused is reached (or refused) at once.
    return gst_element_set_state(m_pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

bool GStreamerAudioRecorder::record(double seconds)
{
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    GstState state = GST_STATE_NULL;
    if (gst_element_get_state(m_pipeline, &state, nullptr, voicePipelineWait) != GST_STATE_CHANGE_SUCCESS
        || state != GST_STATE_PLAYING)
        return false;
    m_limit = seconds;
    m_recording = true;
    m_clock.start();
    return true;
}

void GStreamerAudioRecorder::readBus()
{
    while (GstMessage* message = gst_bus_pop(m_bus)) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* fields = gst_message_get_structure(message);
            if (fields && gst_structure_has_name(fields, "level")) {
                // The level element still reports its values in the older value array.
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                const GValue* list = gst_structure_get_value(fields, "rms");
                if (list && G_VALUE_TYPE(list) == g_value_array_get_type()) {
                    auto* values = static_cast<GValueArray*>(g_value_get_boxed(list));
                    if (values && values->n_values > 0)
                        m_power = g_value_get_double(g_value_array_get_nth(values, 0));
                }
                G_GNUC_END_IGNORE_DEPRECATIONS
            }
            break;
        }
        case GST_MESSAGE_ERROR:
            // The input went away. Stopping the pipeline now would leave the file without its
            // index; stop() ends the stream after the input instead, so the muxer finishes it.
            m_recording = false;
            m_interrupted = true;
            break;
        case GST_MESSAGE_EOS:
            // The end has passed the muxer: the file is finished.
            m_recording = false;
            m_ended = true;
            break;
        default:
            break;
        }
        gst_message_unref(message);
    }
}

bool GStreamerAudioRecorder::isRecording()
{
    if (!m_recording)
        return false;
    readBus();
    // At its duration the recording counts as stopped; the owner's stop() finishes the file.
    return m_recording && m_clock.elapsed() / 1000.0 < m_limit;
}

double GStreamerAudioRecorder::currentTime()
{
    if (!m_recording)
        return 0;
    gint64 position = 0;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) && position > 0)
        return std::min(double(position) / GST_SECOND, m_limit);
    return std::min(m_clock.elapsed() / 1000.0, m_limit);
}

void GStreamerAudioRecorder::updateMeters()
{
    if (m_recording)
        readBus();
}

double GStreamerAudioRecorder::averagePower(int channel) const
{
    return channel == 0 ? m_power : -std::numeric_limits<double>::infinity();
}

bool GStreamerAudioRecorder::finish(bool afterInput)
{
    // The muxer writes the file's index when the stream ends; without it nothing can play it.
    if (afterInput) {
        // The input has stopped and will send nothing more: the end goes in right after it.
        if (GstElement* convert = gst_bin_get_by_name(GST_BIN(m_pipeline), "convert")) {
            if (GstPad* input = gst_element_get_static_pad(convert, "sink")) {
                gst_pad_send_event(input, gst_event_new_eos());
                gst_object_unref(input);
            }
            gst_object_unref(convert);
        }
    } else {
        gst_element_send_event(m_pipeline, gst_event_new_eos());
    }
    // Refused when the failing input already ended the stream itself; either way the file is
    // finished once the end reaches it. Errors that follow the first are passed over: without
    // the end within the wait, the file is not finished.
    bool finished = false;
    if (GstMessage* end = gst_bus_timed_pop_filtered(m_bus, voicePipelineWait, GST_MESSAGE_EOS)) {
        finished = true;
        gst_message_unref(end);
    }
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    return finished;
}

bool GStreamerAudioRecorder::stop()
{
    readBus(); // the input may have gone away since the last reading
    bool finished = m_ended;
    if (!m_ended && (m_recording || m_interrupted))
        finished = finish(m_interrupted);
    m_recording = false;
    m_interrupted = false;
    m_ended = false;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    return finished;
}

} // namespace tessarin
