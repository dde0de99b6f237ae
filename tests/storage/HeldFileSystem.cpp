#include "tests/storage/HeldFileSystem.h"

#include <chrono>
#include <stdexcept>
#include <string_view>

namespace tessarin::test {

namespace {
thread_local HeldFileSystem* heldHere = nullptr;

// Kept behind each file SQLite opens through the wrapper.
struct FileTail {
    const sqlite3_io_methods* real;
    HeldFileSystem* owner;
};

// Where the tail starts: after the default file system's own file, aligned.
int tailOffset = 0;

FileTail& tailOf(sqlite3_file* file)
{
    return *reinterpret_cast<FileTail*>(reinterpret_cast<char*>(file) + tailOffset);
}
} // namespace

HeldFileSystem::HeldFileSystem()
{
    m_real = sqlite3_vfs_find(nullptr);
    if (!m_real)
        throw std::runtime_error("no default SQLite file system");
    // The other calls of the default file system ignore the file system they are given.
    m_vfs = *m_real;
    m_vfs.pNext = nullptr;
    m_vfs.zName = "held";
    m_vfs.pAppData = this;
    const int alignment = int(alignof(FileTail));
    tailOffset = (m_real->szOsFile + alignment - 1) / alignment * alignment;
    m_vfs.szOsFile = tailOffset + int(sizeof(FileTail));
    m_vfs.xOpen = &HeldFileSystem::open;
    m_vfs.xDelete = &HeldFileSystem::remove;
    if (sqlite3_vfs_register(&m_vfs, 1) != SQLITE_OK)
        throw std::runtime_error("cannot wrap the SQLite file system");
}

HeldFileSystem::~HeldFileSystem()
{
    sqlite3_vfs_unregister(&m_vfs);
    sqlite3_vfs_register(m_real, 1);
}

void HeldFileSystem::holdThisThread() { heldHere = this; }

void HeldFileSystem::reach(Point point)
{
    std::unique_lock lock(m_mutex);
    if (!m_reached.insert(point).second)
        return; // held once only
    m_changed.notify_all();
    if (point != Point::threadDone)
        m_changed.wait(lock, [&] { return m_released.contains(point); });
}

bool HeldFileSystem::waitForAny(std::set<Point> points, Point& reached)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::minutes(1), [&] {
        for (Point point : points) {
            if (m_reached.contains(point)) {
                reached = point;
                return true;
            }
        }
        return false;
    });
}

void HeldFileSystem::release(Point point)
{
    std::lock_guard lock(m_mutex);
    m_released.insert(point);
    m_changed.notify_all();
}

int HeldFileSystem::open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* self = static_cast<HeldFileSystem*>(vfs->pAppData);
    const int rc = self->m_real->xOpen(self->m_real, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods || !(flags & SQLITE_OPEN_MAIN_DB))
        return rc;
    {
        std::lock_guard lock(self->m_mutex);
        if (!self->m_wrapped) {
            self->m_wrapped = file->pMethods;
            self->m_methods = *file->pMethods;
            self->m_methods.xShmLock = &HeldFileSystem::lockShared;
        }
        if (file->pMethods != self->m_wrapped || !self->m_wrapped->xShmLock)
            return rc;
    }
    tailOf(file) = FileTail{file->pMethods, self};
    file->pMethods = &self->m_methods;
    return rc;
}

int HeldFileSystem::remove(sqlite3_vfs* vfs, const char* name, int syncDirectory)
{
    auto* self = static_cast<HeldFileSystem*>(vfs->pAppData);
    if (heldHere == self && std::string_view(name).ends_with("-wal"))
        self->reach(Point::logRemoved);
    return self->m_real->xDelete(self->m_real, name, syncDirectory);
}

int HeldFileSystem::lockShared(sqlite3_file* file, int offset, int count, int flags)
{
    // Every read transaction takes a shared read lock of the log's index; the file's own shared
    // lock lasts as long as the connection.
    const FileTail& tail = tailOf(file);
    if (heldHere == tail.owner && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_SHARED))
        tail.owner->reach(Point::readStarts);
    return tail.real->xShmLock(file, offset, count, flags);
}

} // namespace tessarin::test
