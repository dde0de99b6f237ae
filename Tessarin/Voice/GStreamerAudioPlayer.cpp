// GLib's headers first: they use names that Qt's keywords redefine.
#include <gst/gst.h>

#include "Tessarin/Voice/GStreamerAudioPlayer.h"
#include "Tessarin/Voice/GStreamerSetup.h"

#include <QFile>
#include <QUrl>

namespace tessarin {

GStreamerAudioPlayer::GStreamerAudioPlayer(const QString& path, const QString& sink)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OpenError(file.errorString());
    file.close();
    initialiseGStreamer();
    GError* error = nullptr;
    GstElement* output = gst_parse_bin_from_description(sink.toUtf8().constData(), TRUE, &error);
    if (error) {
        const QString message = QString::fromUtf8(error->message);
        g_error_free(error);
        if (output)
            gst_object_unref(output);
        throw OpenError(message);
    }
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline) {
        gst_object_unref(output);
        throw OpenError(QStringLiteral("playbin"));
    }
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    // Audio only: no video or subtitle branch is ever made.
    g_object_set(m_pipeline, "uri", uri.constData(), "audio-sink", output, "flags", 0x2, nullptr);
    m_bus = gst_element_get_bus(m_pipeline);
}

GStreamerAudioPlayer::~GStreamerAudioPlayer()
{
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_bus);
    gst_object_unref(m_pipeline);
}

AudioFilePlayer::Factory GStreamerAudioPlayer::factory(QString sink)
{
    return [sink](const QString& path) { return std::make_unique<GStreamerAudioPlayer>(path, sink); };
}

void GStreamerAudioPlayer::readBus()
{
    while (GstMessage* message = gst_bus_pop(m_bus)) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            m_playing = false;
            gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
            break;
        case GST_MESSAGE_ERROR:
            m_playing = false;
            m_failed = true;
            break;
        default:
            break;
        }
        gst_message_unref(message);
    }
}

bool GStreamerAudioPlayer::prepareToPlay()
{
    if (m_failed)
        return false;
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return false;
    GstState state = GST_STATE_NULL;
    const bool ready = gst_element_get_state(m_pipeline, &state, nullptr, voicePipelineWait) == GST_STATE_CHANGE_SUCCESS;
    readBus();
    if (!ready || m_failed)
        return false;
    gint64 length = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) && length > 0)
        m_duration = double(length) / GST_SECOND;
    return true;
}

bool GStreamerAudioPlayer::play()
{
    readBus();
    if (m_failed || gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    m_playing = true;
    return true;
}

void GStreamerAudioPlayer::pause()
{
    m_playing = false;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

void GStreamerAudioPlayer::stop()
{
    m_playing = false;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
}

bool GStreamerAudioPlayer::isPlaying()
{
    readBus();
    return m_playing;
}

double GStreamerAudioPlayer::currentTime()
{
    gint64 position = 0;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) && position > 0)
        return double(position) / GST_SECOND;
    return 0;
}

void GStreamerAudioPlayer::setCurrentTime(double seconds)
{
    // Seeking needs a prerolled pipeline; the next play starts from there.
    GstState state = GST_STATE_NULL;
    gst_element_get_state(m_pipeline, &state, nullptr, voicePipelineWait);
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            gint64(seconds * GST_SECOND));
    gst_element_get_state(m_pipeline, &state, nullptr, voicePipelineWait);
}

double GStreamerAudioPlayer::duration()
{
    if (m_duration <= 0) {
        gint64 length = 0;
        if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) && length > 0)
            m_duration = double(length) / GST_SECOND;
    }
    return m_duration;
}

} // namespace tessarin
