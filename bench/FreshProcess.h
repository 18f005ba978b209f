#pragma once

#include <functional>
#include <string>

/** Work measured in a process of its own, as a user meets it after starting the program:
    nothing planned, allocated or cached before. A benchmark asks for a named job; the bench
    binary runs itself again with "--fresh-process NAME", the child prepares its inputs
    (not measured), runs the job once and reports the CPU time of its whole process (every
    thread) and the wall time the job took. */
namespace benchmark { class State; }

namespace FreshProcess
{
    struct Cost
    {
        double cpuSeconds = 0.0;
        double wallSeconds = 0.0;
        bool ok = false;
    };

    /** A job: prepares its inputs, then calls the given function around exactly the work to
        measure. */
    using Job = std::function<void (const std::function<void (const std::function<void()>&)>& measure)>;

    /** Registers a job under a name (from a static initialiser). */
    bool add (const std::string& name, Job job);

    /** Runs the job in a child process and returns what it cost there. */
    Cost run (const std::string& name);

    /** Runs the job once per iteration of a Google Benchmark state that uses manual time:
        each iteration's time is the child's CPU time; counters cpuMs and wallMs give both
        per run. */
    void timeEachRun (benchmark::State& state, const std::string& name);

    /** The child's side: runs the named job and prints its cost; the process's exit code. */
    int runChild (const std::string& name);

    /** CPU time of every thread of this process so far, in seconds. */
    double processCpuSeconds();
}
