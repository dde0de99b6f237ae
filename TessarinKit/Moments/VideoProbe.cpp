/*
 * Reads a video's facts and single frames through GStreamer. inspect asks the discoverer for
 * duration, size and orientation. frame instead builds its own pipeline from a short list of
 * demuxers and decoders, pauses it so that the sink holds one picture, seeks if asked, and copies
 * that picture into a QImage. The decoder is added only while the pipeline starts, when the
 * demuxer announces its streams through linkVideoStream. Failures leave as ProbeError, after a
 * started pipeline has been set back to the NULL state.
 */
#include "TessarinKit/Moments/VideoProbe.h"

#include <QFile>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace tessarin {

namespace {

// Bounds each wait on its own, not a whole call: frame may wait for the preroll, for the seek and
// for the sample in turn.
constexpr GstClockTime probeTimeout = 15 * GST_SECOND;

void initialise()
{
    static std::once_flag once;
    // gst_init_check reports a failure where gst_init would end the program. call_once lets
    // concurrent probes from background threads start the library a single time.
    std::call_once(once, [] { gst_init_check(nullptr, nullptr, nullptr); });
}

struct ObjectUnref {
    void operator()(void* object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
struct SampleUnref {
    void operator()(GstSample* sample) const
    {
        if (sample)
            gst_sample_unref(sample);
    }
};

using Element = std::unique_ptr<GstElement, ObjectUnref>;

// Percent-encoding keeps characters that mean something in a URI: "a #1.mp4" becomes
// "a%20%231.mp4" instead of being cut at the "#".
QByteArray uriOf(const QString& file)
{
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toUtf8();
}

// The decoder of a stream the demuxer found, for the codecs videos are sent in; none for others.
const char* decoderFor(const QByteArray& kind)
{
    if (kind == "video/x-h264")
        return "avdec_h264";
    if (kind == "video/x-h265")
        return "avdec_h265";
    if (kind == "video/x-vp8")
        return "vp8dec";
    if (kind == "video/x-vp9")
        return "vp9dec";
    return nullptr;
}

// The demuxer's first video stream of a known codec goes through its decoder to `tail`; other
// streams (sound, other codecs) stay unlinked, and a file without such a stream has no frame.
void linkVideoStream(GstElement* demux, GstPad* pad, gpointer tail)
{
    auto* next = static_cast<GstElement*>(tail);
    GstPad* input = gst_element_get_static_pad(next, "sink");
    // The signal fires for each stream, so a linked sink pad means an earlier video stream has
    // been chosen and this one is ignored.
    const bool taken = gst_pad_is_linked(input);
    gst_object_unref(input);
    if (taken)
        return;
    // A new pad may not have fixed caps yet; the query then gives what it could produce. Both
    // calls return a reference, released below.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    // The name belongs to the caps, so it is copied before they are released.
    const QByteArray kind = caps && gst_caps_get_size(caps) > 0
        ? QByteArray(gst_structure_get_name(gst_caps_get_structure(caps, 0)))
        : QByteArray();
    if (caps)
        gst_caps_unref(caps);
    const char* decoderName = decoderFor(kind);
    if (!decoderName)
        return;
    GstElement* decoder = gst_element_factory_make(decoderName, nullptr);
    if (!decoder)
        return;
    // gst_element_get_parent returns a reference of its own, dropped after the add; the bin then
    // owns the decoder.
    GstElement* bin = GST_ELEMENT(gst_element_get_parent(demux));
    gst_bin_add(GST_BIN(bin), decoder);
    gst_object_unref(bin);
    // The decoder is linked downstream and brought to the pipeline's state before the demuxer pad
    // is attached. Attached earlier, data could arrive at an element that is not yet active.
    gst_element_link(decoder, next);
    gst_element_sync_state_with_parent(decoder);
    GstPad* decoderInput = gst_element_get_static_pad(decoder, "sink");
    gst_pad_link(pad, decoderInput);
    gst_object_unref(decoderInput);
}

// The demuxer for the file's container, told by its first bytes: MPEG-4 and QuickTime files, or
// Matroska and WebM. None for anything else.
const char* demuxerFor(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray head = input.read(12);
    // Such files begin with a four-byte box size, then "ftyp" and a four-byte brand, which makes
    // the 12 bytes read. A shorter file is refused.
    if (head.size() == 12 && head.mid(4, 4) == "ftyp")
        return "qtdemux";
    if (head.startsWith(QByteArray("\x1a\x45\xdf\xa3", 4)))
        return "matroskademux";
    return nullptr;
}

// True when the tag swaps width and height. "flip-rotate-90" matches too, while "rotate-180" and a
// missing tag do not.
bool quarterTurn(const GstTagList* tags)
{
    gchar* orientation = nullptr;
    if (!tags || !gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &orientation))
        return false;
    const QByteArray text(orientation);
    g_free(orientation);
    return text.contains("rotate-90") || text.contains("rotate-270");
}

} // namespace

// m_what reads m_detail because the parameter has been moved from by then. This needs m_detail to
// stay declared before m_what.
VideoProbe::ProbeError::ProbeError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
    , m_what((kind == Kind::notPlayable ? "video not playable: " : "no video frame: ") + m_detail.toStdString())
{
}

VideoProbe::Info VideoProbe::inspect(const QString& file)
{
    initialise();
    GError* error = nullptr;
    std::unique_ptr<GstDiscoverer, ObjectUnref> discoverer(gst_discoverer_new(probeTimeout, &error));
    if (!discoverer) {
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("no discoverer");
        g_clear_error(&error);
        throw ProbeError(ProbeError::Kind::notPlayable, text);
    }
    GstDiscovererInfo* raw = gst_discoverer_discover_uri(discoverer.get(), uriOf(file).constData(), &error);
    std::unique_ptr<GstDiscovererInfo, ObjectUnref> info(raw);
    const QString errorText = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    // A bad result may come without a GError, in which case the detail text is empty.
    if (!info || gst_discoverer_info_get_result(info.get()) != GST_DISCOVERER_OK)
        throw ProbeError(ProbeError::Kind::notPlayable, errorText);
    GList* streams = gst_discoverer_info_get_video_streams(info.get());
    if (!streams)
        throw ProbeError(ProbeError::Kind::notPlayable, QStringLiteral("no video stream"));
    // Only the first video stream counts. It is borrowed from the list, so the list is freed only
    // after the last use of it.
    auto* video = GST_DISCOVERER_VIDEO_INFO(streams->data);
    Info result;
    double width = gst_discoverer_video_info_get_width(video);
    const double height = gst_discoverer_video_info_get_height(video);
    const guint parN = gst_discoverer_video_info_get_par_num(video);
    const guint parD = gst_discoverer_video_info_get_par_denom(video);
    // Stretches the width for non-square pixels: 720 with a ratio of 16/15 gives 768. A ratio with
    // a zero part is ignored, which also avoids dividing by zero.
    if (parN > 0 && parD > 0)
        width = width * parN / parD;
    // The orientation may be tagged on the stream or on the whole file; either is enough. The
    // ratio is applied before the swap because it belongs to the stored width.
    const bool turned = quarterTurn(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(video)))
        || quarterTurn(gst_discoverer_info_get_tags(info.get()));
    result.displayWidth = turned ? height : width;
    result.displayHeight = turned ? width : height;
    const GstClockTime duration = gst_discoverer_info_get_duration(info.get());
    // Clock time is in nanoseconds; an unknown duration becomes 0.
    result.durationSeconds = GST_CLOCK_TIME_IS_VALID(duration) ? double(duration) / GST_SECOND : 0;
    gst_discoverer_stream_info_list_free(streams);
    return result;
}

QImage VideoProbe::frame(const QString& file, double seconds, int maxSide)
{
    initialise();
    // The video may be a peer's: a fixed pipeline of the containers and codecs videos are sent in,
    // never whatever demuxer or decoder happens to be installed.
    const char* demuxer = demuxerFor(file);
    if (!demuxer)
        throw ProbeError(ProbeError::Kind::noFrame, QStringLiteral("not a video container we read"));
    Element pipeline(gst_pipeline_new(nullptr));
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* demux = gst_element_factory_make(demuxer, nullptr);
    GstElement* flip = gst_element_factory_make("videoflip", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !source || !demux || !flip || !convert || !scale || !sink) {
        // The elements are not in the pipeline yet, so nothing else would release those that were
        // made.
        for (GstElement* element : {source, demux, flip, convert, scale, sink}) {
            if (element)
                gst_object_unref(element);
        }
        throw ProbeError(ProbeError::Kind::noFrame, QStringLiteral("media elements missing"));
    }
    // From here the pipeline owns the elements, and the raw pointers stay valid as long as it
    // does.
    gst_bin_add_many(GST_BIN(pipeline.get()), source, demux, flip, convert, scale, sink, nullptr);
    g_object_set(source, "location", QFile::encodeName(file).constData(), nullptr);
    // Asking for square pixels makes videoscale undo a non-square ratio, and RGB matches the
    // QImage format used below.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION, 1, 1, nullptr);
    // Without sync the sink does not wait for the clock to deliver a frame.
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "auto");
    // demux and flip cannot be linked yet: the demuxer has no output pads until it has read the
    // file, so pad-added closes that gap.
    if (!gst_element_link(source, demux) || !gst_element_link_many(flip, convert, scale, sink, nullptr))
        throw ProbeError(ProbeError::Kind::noFrame, QStringLiteral("pipeline not linked"));
    g_signal_connect(demux, "pad-added", G_CALLBACK(linkVideoStream), flip);
    // State changes finish on other threads; this waits for the end of one, and a timeout counts
    // as failure.
    const auto settle = [&] {
        return gst_element_get_state(pipeline.get(), nullptr, nullptr, probeTimeout) == GST_STATE_CHANGE_SUCCESS;
    };
    // GStreamer requires an element to be in the NULL state before its last reference goes, so the
    // pipeline is stopped before the throw releases it.
    const auto fail = [&](const char* what) {
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        throw ProbeError(ProbeError::Kind::noFrame, QString::fromLatin1(what));
    };
    // PAUSED is complete once the sink holds a frame. A file whose video was never linked gives it
    // none, so settle does not succeed.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE || !settle())
        fail("preroll failed");
    // The flush drops the frame already held and starts a new preroll, hence the second settle.
    // ACCURATE asks for the requested time, not the nearest key frame. At 0 or below, the first
    // frame is used.
    if (seconds > 0) {
        gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                gint64(seconds * GST_SECOND));
        if (!settle())
            fail("seek failed");
    }
    std::unique_ptr<GstSample, SampleUnref> sample(
        gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), probeTimeout));
    if (!sample)
        fail("no preroll sample");
    GstStructure* structure = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
    int width = 0;
    int height = 0;
    gst_structure_get_int(structure, "width", &width);
    gst_structure_get_int(structure, "height", &height);
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    if (width < 1 || height < 1 || !buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        fail("unreadable frame");
    // RGB rows are padded to four bytes.
    const int stride = (width * 3 + 3) & ~3;
    QImage image;
    // A width of 5 needs 15 bytes, padded to 16, so 4 rows need 64; a smaller buffer leaves the
    // image null. QImage only wraps the mapped memory, so copy() must run before the unmap.
    if (map.size >= gsize(stride) * gsize(height))
        image = QImage(map.data, width, height, stride, QImage::Format_RGB888).copy();
    gst_buffer_unmap(buffer, &map);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (image.isNull())
        throw ProbeError(ProbeError::Kind::noFrame, QStringLiteral("short frame"));
    // Only shrinks: with maxSide 480, 1920x1080 becomes 480x270, while a smaller frame is returned
    // as it is.
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace tessarin
