#pragma once

#include "Tessarin/Screenshots/Capture/CaptureDisplaySnapshot.h"
#include "Tessarin/Screenshots/Capture/CaptureWindowCandidate.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>

#include <exception>
#include <optional>
#include <stop_token>

namespace tessarin {

class ScreenCaptureSource;

// The screenshot tool's only contact with the screen: freezes every display, lists the windows
// that can be picked and captures any desktop rectangle, across displays if need be. Keeps no
// state between calls; the source must outlive every call. Main thread only.
//
// Rectangles are in global screen space (see GlobalScreenSpace); images are pixels from the top.
// Cancelling through `stop` ends a capture with OperationCancelled, never with a CaptureError.
class CaptureSnapshotService {
public:
    class CaptureError : public std::exception {
    public:
        enum class Kind {
            screenRecordingPermissionRequired,
            noDisplays,
            displayUnavailable,
            displayConfigurationChanged,
            invalidRegion,
            imageTooLarge,
            imageUnavailable,
            // This desktop cannot leave a window out of its pictures and one of the windows to
            // leave out lies in the captured area.
            windowExclusionUnsupported,
        };
        explicit CaptureError(Kind kind);
        Kind kind() const { return m_kind; }
        QString description() const;
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        Kind m_kind;
        QByteArray m_utf8;
    };

    explicit CaptureSnapshotService(ScreenCaptureSource& source) : m_source(source) {}

    // Front to back; empty when the window list or the main display cannot be found.
    QList<CaptureWindowCandidate> windowCandidates() const;
    // One snapshot per display that takes part (all without a region, else those the region
    // meets), in the order of the screen list.
    QCoro::Task<QList<CaptureDisplaySnapshot>> captureDisplays(std::optional<QRectF> region,
                                                               QSet<quint32> excludingWindowIDs,
                                                               std::stop_token stop = {}) const;
    // The pixels of `region` as one image, at the density of its densest display.
    QCoro::Task<QImage> captureRegion(QRectF region, QSet<quint32> excludingWindowIDs,
                                      std::stop_token stop = {}) const;

private:
    ScreenCaptureSource& m_source;
};

} // namespace tessarin
