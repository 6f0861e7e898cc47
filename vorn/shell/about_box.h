/*
 * Declares the About dialog, built entirely in its constructor.
 */
#pragma once
#include <QDialog>

namespace vorn {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

} // namespace vorn
