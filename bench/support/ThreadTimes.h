#pragma once

// The time each thread of this process has spent on a core and waiting for one, from the
// kernel's per-thread scheduler figures (Linux; empty elsewhere). For a benchmark to tell its
// own work from the other threads it shares its cores with. A thread that has ended is no longer
// listed, so what it did is not counted.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#include <unistd.h>
#endif

namespace tessarin::bench {

struct ThreadTime {
    int tid = 0;
    std::string name;
    std::uint64_t runNs = 0;  // on a core
    std::uint64_t waitNs = 0; // runnable, waiting for a core
};

inline std::vector<ThreadTime> readThreadTimes()
{
    std::vector<ThreadTime> threads;
#if defined(__linux__)
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return threads;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        ThreadTime thread;
        thread.tid = std::atoi(entry->d_name);
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        if (FILE* file = std::fopen((folder + "/schedstat").c_str(), "r")) {
            unsigned long long run = 0, wait = 0;
            if (std::fscanf(file, "%llu %llu", &run, &wait) == 2) {
                thread.runNs = run;
                thread.waitNs = wait;
            }
            std::fclose(file);
        }
        if (FILE* file = std::fopen((folder + "/comm").c_str(), "r")) {
            char name[64] = {};
            if (std::fgets(name, sizeof name, file)) {
                thread.name = name;
                while (!thread.name.empty() && thread.name.back() == '\n')
                    thread.name.pop_back();
            }
            std::fclose(file);
        }
        threads.push_back(std::move(thread));
    }
    closedir(tasks);
#endif
    return threads;
}

inline int currentThreadId()
{
#if defined(__linux__)
    return int(gettid());
#else
    return 0;
#endif
}

} // namespace tessarin::bench
