#pragma once

// The main of a benchmark program that draws Qt widgets: Qt's offscreen platform (unless one is set), one
// QApplication, then the registered benchmarks.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

namespace orvan::bench {

inline int runWithQt(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace orvan::bench
