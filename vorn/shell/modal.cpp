/*
 * Keeps one process-wide modal hook in a function-local static; setModalHook swaps it, execModal
 * calls it instead of QDialog::exec when set, and ScopedModalHook restores the previous hook on
 * destruction.
 */
#include "vorn/shell/modal.h"

#include <QDialog>

namespace vorn {

namespace {

ModalHook& currentModalHook() {
    static ModalHook hook;
    return hook;
}

} // namespace

ModalHook setModalHook(ModalHook hook) {
    ModalHook previous = std::move(currentModalHook());
    currentModalHook() = std::move(hook);
    return previous;
}

int execModal(QDialog& dialog) {
    if (const ModalHook& hook = currentModalHook())
        return hook(dialog);
    return dialog.exec();
}

ScopedModalHook::ScopedModalHook(ModalHook hook) : previous_(setModalHook(std::move(hook))) {}

ScopedModalHook::~ScopedModalHook() {
    setModalHook(std::move(previous_));
}

} // namespace vorn
