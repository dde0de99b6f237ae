#pragma once

#include "Tessarin/Voice/AudioFileRecorder.h"

#include <QFile>

#include <atomic>
#include <limits>

namespace tessarin::test {

// A recorder whose time, power and failures the test sets; it writes a small file at once.
class FakeAudioRecorder final : public AudioFileRecorder {
public:
    explicit FakeAudioRecorder(QString path) : m_path(std::move(path))
    {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write("fake");
    }
    QString path() const override { return m_path; }
    bool prepareToRecord() override { return prepares; }
    bool record(double seconds) override
    {
        limit = seconds;
        recording = begins;
        return begins;
    }
    bool isRecording() override { return recording && time < limit; }
    double currentTime() override { return recording ? time : 0; }
    void updateMeters() override { ++meterReads; }
    double averagePower(int) const override { return power; }
    bool stop() override
    {
        recording = false;
        ++stops;
        return finishes;
    }

    bool prepares = true;
    bool begins = true;
    // Whether stop() manages to finish the file.
    bool finishes = true;
    bool recording = false;
    double limit = 0;
    double time = 0;
    double power = -std::numeric_limits<double>::infinity();
    int meterReads = 0;
    std::atomic<int> stops = 0;

private:
    QString m_path;
};

} // namespace tessarin::test
