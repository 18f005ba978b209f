/*
 * Measures a named job in a new process started from the same executable. The parent's run()
 * launches the child and waits; there runChild() looks the job up, times only the work the job
 * hands back, and prints one tagged line that run() parses. The job table is filled separately in
 * each process, so a job must be registered before runChild() looks for it.
 */
#include "FreshProcess.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace
{
    std::map<std::string, FreshProcess::Job>& jobs()
    {
        // Built on first use, so registration from another file's static initialiser works
        // whatever order those initialisers run in.
        static std::map<std::string, FreshProcess::Job> registered;
        return registered;
    }
}

namespace FreshProcess
{
    double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec
               + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) usage.ru_stime.tv_usec;
    }

    bool add (const std::string& name, Job job)
    {
        // A second job under the same name replaces the first.
        jobs()[name] = std::move (job);
        return true;
    }

    Cost run (const std::string& name)
    {
        Cost cost;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self.getFullPathName(), "--fresh-process", juce::String (name) },
                           juce::ChildProcess::wantStdOut))
            return cost;

        // Output is drained before the wait, so a child with much to print cannot stall on a full
        // pipe.
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        // The text after the tag starts with a space, which would make an empty first token.
        auto fields = juce::StringArray::fromTokens (output.fromLastOccurrenceOf ("fresh-process", false, false).trim(), true);
        fields.removeEmptyStrings();
        // Exit codes 2 (unknown job) and 3 (nothing measured) end here, leaving ok false.
        if (child.getExitCode() != 0 || fields.size() < 2)
            return cost;
        cost.cpuSeconds = fields[0].getDoubleValue();
        cost.wallSeconds = fields[1].getDoubleValue();
        cost.ok = true;
        return cost;
    }

    void timeEachRun (benchmark::State& state, const std::string& name)
    {
        double cpu = 0.0, wall = 0.0;
        for (auto _ : state)
        {
            const auto cost = run (name);
            if (! cost.ok)
            {
                state.SkipWithError ("the child process failed");
                break;
            }
            state.SetIterationTime (cost.cpuSeconds);
            cpu += cost.cpuSeconds;
            wall += cost.wallSeconds;
        }
        // The sums are divided by the iteration count: five runs of 0.2 s sum to 1.0 s and show as
        // 200 ms.
        state.counters["cpuMs"] = benchmark::Counter (1000.0 * cpu, benchmark::Counter::kAvgIterations);
        state.counters["wallMs"] = benchmark::Counter (1000.0 * wall, benchmark::Counter::kAvgIterations);
    }

    int runChild (const std::string& name)
    {
        const auto job = jobs().find (name);
        if (job == jobs().end())
        {
            std::fprintf (stderr, "no fresh-process job named %s\n", name.c_str());
            return 2;
        }

        double cpu = 0.0, wall = 0.0;
        bool measured = false;
        job->second ([&] (const std::function<void()>& work)
        {
            const double cpuBefore = processCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            work();
            wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            cpu = processCpuSeconds() - cpuBefore;
            measured = true;
        });
        // A job may return without measuring, for instance when its preparation times out; failing
        // here keeps a zero cost from being reported.
        if (! measured)
            return 3;
        std::printf ("fresh-process %.6f %.6f\n", cpu, wall);
        return 0;
    }
}
