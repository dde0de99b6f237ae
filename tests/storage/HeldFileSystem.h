#pragma once

// SQLite's default file system, wrapped for as long as the object lives, so a test can stop one
// thread of its choosing where it starts a read transaction and where it removes a write-ahead
// log, and let it go on when the test has done what it must do meanwhile.

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace tessarin::test {

class HeldFileSystem {
public:
    enum class Point { readStarts, logRemoved, threadDone };

    HeldFileSystem();
    ~HeldFileSystem();
    HeldFileSystem(const HeldFileSystem&) = delete;
    HeldFileSystem& operator=(const HeldFileSystem&) = delete;

    // The calling thread stops the first time it reaches readStarts and logRemoved.
    void holdThisThread();
    // Notes that the held thread got to `point` (threadDone is only ever noted, never held at).
    void reach(Point point);
    // The first of `points` the held thread reached; false when none did within a minute.
    bool waitForAny(std::set<Point> points, Point& reached);
    void release(Point point);

private:
    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags);
    static int remove(sqlite3_vfs* vfs, const char* name, int syncDirectory);
    static int lockShared(sqlite3_file* file, int offset, int count, int flags);

    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    sqlite3_io_methods m_methods{};
    const sqlite3_io_methods* m_wrapped = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<Point> m_reached;
    std::set<Point> m_released;
};

} // namespace tessarin::test
