#pragma once
// The initialisation window: four settings and the engine, one button that does the work.
#include "dbtools.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace primora {

class Tform_csh : public QWidget {
    Q_OBJECT
public:
    explicit Tform_csh(const QString& programFolder, vorntools::PgClient pg = {}, QWidget* parent = nullptr);

    QComboBox* cbdriver;
    QLineEdit* edserver;
    QLineEdit* eddata;
    QLineEdit* eduser;
    QLineEdit* edpa;
    QPushButton* Button1;

    void Button1Click();

private:
    QString folder_;
    vorntools::PgClient pg_;
};

} // namespace primora
