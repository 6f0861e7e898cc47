#pragma once
// Tells whether anything opened a file since the watch began (inotify), without waiting: a test checks
// that showing a text never reads a file the text names.
#include <QString>

namespace vorntest {

class OpenWatch {
public:
    // Creates `path` as a small picture and watches it.
    explicit OpenWatch(const QString& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return fd_ >= 0; }
    // True when the file was opened or read since the watch began (or since the last call).
    bool opened();

private:
    int fd_ = -1;
};

} // namespace vorntest
