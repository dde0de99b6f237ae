// GLib's headers first: they use names that Qt's keywords redefine.
#include <gst/gst.h>

#include "Tessarin/Voice/GStreamerAudioPlayer.h"
#include "Tessarin/Voice/GStreamerSetup.h"

#include <QFile>

namespace tessarin {

GStreamerAudioPlayer::GStreamerAudioPlayer(const QString& path, const QString& sink)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OpenError(file.errorString());
    const QByteArray head = file.read(12);
    file.close();
    // Voice messages are AAC in an MPEG-4 file, as the recorder writes them; the clip comes from
    // a peer, so other bytes never reach the media library, and the pipeline holds no decoder
    // but that one.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp") {
        m_failed = true;
        return;
    }
    initialiseGStreamer();
    const QString description =
        QStringLiteral("filesrc name=file ! qtdemux ! audio/mpeg,mpegversion=4 ! aacparse ! avdec_aac ! "
                       "audioconvert ! audioresample ! %1")
            .arg(sink);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        const QString message = QString::fromUtf8(error->message);
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        throw OpenError(message);
    }
    m_pipeline = pipeline;
    if (GstElement* source = gst_bin_get_by_name(GST_BIN(m_pipeline), "file")) {
        g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
        gst_object_unref(source);
    }
    m_bus = gst_element_get_bus(m_pipeline);
}

GStreamerAudioPlayer::~GStreamerAudioPlayer()
{
    if (!m_pipeline)
        return;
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
    if (!m_bus)
        return;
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
        case GST_MESSAGE_ASYNC_DONE:
            m_seekTarget.reset();
            break;
        default:
            break;
        }
        gst_message_unref(message);
    }
}

bool GStreamerAudioPlayer::prepareToPlay()
{
    // Only the first preparation waits for the clip's start to decode, and the bubble makes that
    // one on a worker thread; later ones find the pipeline ready or failed.
    if (m_failed || !m_pipeline)
        return false;
    if (m_prepared) {
        readBus();
        return !m_failed;
    }
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return false;
    GstState state = GST_STATE_NULL;
    const bool ready = gst_element_get_state(m_pipeline, &state, nullptr, voicePipelineWait) == GST_STATE_CHANGE_SUCCESS;
    readBus();
    if (!ready || m_failed) {
        m_failed = true;
        return false;
    }
    m_prepared = true;
    gint64 length = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) && length > 0)
        m_duration = double(length) / GST_SECOND;
    return true;
}

bool GStreamerAudioPlayer::play()
{
    readBus();
    if (m_failed || !m_prepared || gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    m_playing = true;
    return true;
}

void GStreamerAudioPlayer::pause()
{
    m_playing = false;
    if (m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

void GStreamerAudioPlayer::stop()
{
    m_playing = false;
    m_prepared = false;
    if (m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
}

bool GStreamerAudioPlayer::isPlaying()
{
    readBus();
    return m_playing;
}

double GStreamerAudioPlayer::currentTime()
{
    readBus();
    if (m_seekTarget)
        return *m_seekTarget;
    gint64 position = 0;
    if (m_pipeline && gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) && position > 0)
        return double(position) / GST_SECOND;
    return 0;
}

void GStreamerAudioPlayer::setCurrentTime(double seconds)
{
    // The seek completes on the media library's threads, without a wait here; until it has, the
    // position reads as where it goes.
    if (!m_prepared || m_failed)
        return;
    if (gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                gint64(seconds * GST_SECOND)))
        m_seekTarget = seconds;
}

double GStreamerAudioPlayer::duration()
{
    if (m_duration <= 0 && m_pipeline) {
        gint64 length = 0;
        if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) && length > 0)
            m_duration = double(length) / GST_SECOND;
    }
    return m_duration;
}

} // namespace tessarin
