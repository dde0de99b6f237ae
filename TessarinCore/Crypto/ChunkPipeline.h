#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <vector>

namespace tessarin {

// Carries a file through a small ring of chunk buffers. The calling thread fills the buffers in
// chunk order; a few workers transform them in place, several chunks at once; every sink
// (hashing, writing) then sees each chunk in order on a thread of its own. The buffers are the
// only copies: a chunk is read, sealed or opened, hashed and written where it lies.
//
// The first error stops every stage; run() joins all threads and rethrows it. A failed fill or
// transform counts only once every earlier chunk has passed every sink, so it never hides the
// failure of an earlier chunk, just as if the chunks had been handled one after the other. A run
// of one chunk stays on the calling thread.
class ChunkPipeline {
public:
    // Fills `buffer` with chunk `index` and returns its size; throws to end the run.
    using Fill = std::function<qsizetype(std::uint32_t index, char* buffer)>;
    // Rewrites chunk `index` in place and returns its new size (at most the buffer size).
    // Runs on several threads at once, each on a different chunk.
    using Transform = std::function<qsizetype(std::uint32_t index, char* data, qsizetype size)>;
    using Sink = std::function<void(QByteArrayView chunk)>;

    ChunkPipeline(Fill fill, Transform transform, std::vector<Sink> sinks, qsizetype bufferSize);

    // Blocks until every chunk has passed every sink, or rethrows the first error. The buffers
    // are wiped before it returns.
    void run(std::uint32_t chunks);

private:
    Fill m_fill;
    Transform m_transform;
    std::vector<Sink> m_sinks;
    qsizetype m_bufferSize;
};

} // namespace tessarin
