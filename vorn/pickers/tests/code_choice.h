#pragma once
// The code-table picker answered as a clerk answers it: the row of one code taken, or a cancel.
#include "vorn/pickers/code_picker.h"
#include "vorn/shell/modal.h"
#include "vorn/widgets/datagrid.h"

#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>

namespace pickertest {

// Answers the code-table picker with the row of `code`, or cancels it when `code` is empty.
inline vorn::ScopedModalHook pickerChooses(const QString& code) {
    return vorn::ScopedModalHook([code](QDialog& d) {
        auto& picker = dynamic_cast<vorn::Tformxz&>(d);
        for (int r = 0; r < picker.aqbiao->rowCount(); ++r)
            if (picker.aqbiao->record(r).value("bm").toString() == code) {
                picker.DBGridEh1->setCurrentIndex(picker.DBGridEh1->model()->index(r, 0));
                return int(QDialog::Accepted);
            }
        return int(QDialog::Rejected);
    });
}

} // namespace pickertest
