#pragma once
// The program's start-up, from the single-instance test to the message loop.
#include <QLockFile>
#include <QString>
#include <memory>

class QApplication;

namespace vorn {

// One running program per user and desktop; a lock left by a dead process is taken over.
class SingleInstance {
public:
    SingleInstance();
    bool tryAcquire();
    static QString lockPath();

private:
    std::unique_ptr<QLockFile> lock_;
};

struct StartupOptions {
    int splashMilliseconds = 1000;
};

// Runs the whole program; returns its exit code.
int runVorn(QApplication& app, const QString& programFolder, const StartupOptions& options = {});

} // namespace vorn
