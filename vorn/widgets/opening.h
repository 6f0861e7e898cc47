#pragma once
// A window's opening work (placing it, filling its lists, clearing its fields) runs when the window
// opens, not at every show it gets afterwards.
#include <QWidget>
#include <functional>

namespace vorn {

// Runs `work` at the show that opens `window`. A sub-window of the main window is hidden and shown
// again by its frame at each maximize, restore and return from minimized; those shows open nothing,
// so what the clerk typed, chose and queried stays, and the window stays where it was moved. (The
// main window frees a sub-window when it closes, so the next opening is a new window.) A window of
// its own opens again at each show after it was hidden: a picker or dialog run once more.
void onOpening(QWidget* window, std::function<void()> work);

} // namespace vorn
