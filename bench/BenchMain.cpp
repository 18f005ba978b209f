// The bench's entry: Google Benchmark, or one job of FreshProcess when started as its child.
#include "FreshProcess.h"

#include <benchmark/benchmark.h>

#include <cstring>

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--fresh-process") == 0)
        return FreshProcess::runChild (argv[2]);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
