#pragma once

// How much of the time the cores this process may run on had work the host ran something else
// (the kernel's steal time, Linux guests): a run on a host short of cores is slower through no
// fault of the code, and a benchmark prints this beside its figures so that such a run shows as
// one. Zero elsewhere.

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tessarin::bench {

struct CoreTicks {
    std::uint64_t stolen = 0;
    std::uint64_t busy = 0; // on a core, stolen included; idle and waiting for the disk left out

    // The share of the busy time that the host took.
    double stolenShare() const { return busy == 0 ? 0.0 : double(stolen) / double(busy); }
    CoreTicks& operator+=(const CoreTicks& more)
    {
        stolen += more.stolen;
        busy += more.busy;
        return *this;
    }
    friend CoreTicks operator-(const CoreTicks& after, const CoreTicks& before)
    {
        return {after.stolen - before.stolen, after.busy - before.busy};
    }
};

// Summed over the cores in this process's affinity mask.
inline CoreTicks readCoreTicks()
{
    CoreTicks ticks;
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return ticks;
    FILE* file = std::fopen("/proc/stat", "r");
    if (!file)
        return ticks;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        int core = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        // "cpu " is the sum over all cores; "cpuN " one core.
        if (std::strncmp(line, "cpu", 3) != 0 || line[3] < '0' || line[3] > '9'
            || std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &core, &user, &nice, &system, &idle,
                           &iowait, &irq, &softirq, &steal)
                != 9
            || core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &allowed))
            continue;
        ticks.stolen += steal;
        ticks.busy += user + nice + system + irq + softirq + steal;
    }
    std::fclose(file);
#endif
    return ticks;
}

} // namespace tessarin::bench
