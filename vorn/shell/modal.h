#pragma once
// Every modal dialog of the shell is run through execModal, so that tests can look at a dialog and
// answer it instead of blocking in its event loop.
#include <functional>

class QDialog;

namespace vorn {

// Stands in for QDialog::exec(): gets the dialog, returns its result (QDialog::Accepted or Rejected).
using ModalHook = std::function<int(QDialog&)>;

// Installs `hook` (an empty function removes it) and returns the one it replaces.
ModalHook setModalHook(ModalHook hook);

// dialog.exec(), or the hook when one is installed.
int execModal(QDialog& dialog);

// For tests: installs a hook while alive and restores the previous one afterwards.
class ScopedModalHook {
public:
    explicit ScopedModalHook(ModalHook hook);
    ~ScopedModalHook();
    ScopedModalHook(const ScopedModalHook&) = delete;
    ScopedModalHook& operator=(const ScopedModalHook&) = delete;

private:
    ModalHook previous_;
};

} // namespace vorn
