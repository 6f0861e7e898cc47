#pragma once
#include "ledgero/rowbase.h"

#include <optional>

namespace ledgero {

class TKucun : public RowBase<TKucun> {
public:
    int ID = 0;
    QDateTime RQ;
    QString GUIGE;
    QString BM;
    QString MC;
    QString CHANDI;
    QString PZWH;
    double SHULIANG = 0;
    QString DW;
    double DANJIA = 0;
    double JINE = 0;
    QString BZ1;
    QString BZ2;
    QString YXQ;
    double qmkucun = 0;
    double qmjine = 0;

    // Total remaining quantity and value over every batch of the goods code, into BM, qmkucun and
    // qmjine. False (fields untouched) when the code has no batch; an empty code is an error.
    bool getkucun(const QString& code);

    // Writes the batch's remaining quantity and value (qmkucun, qmjine) after a draw-down.
    // When the object read this batch (Get), the stored values move by what the fields changed
    // since, so a draw-down another workstation made meanwhile is kept; afterwards the fields hold
    // the stored result, which the caller checks against zero. A missing batch changes nothing.
    void Updatekucun();
    // The same for a return against the batch: remaining and received quantity and value.
    void Updatekucunruku();

    // True when the remaining quantities of the goods code BM sum to zero (also without batches).
    bool is0();

    // Reads a row and remembers the batch's stored amounts, which the two writes move from.
    void readRecord(const QSqlRecord& rec);

    static const char* tableName() { return "Kucun"; }
    static const char* tableWord() { return "Kucun"; }
    static const std::vector<FieldDef<TKucun>>& fields();

private:
    struct Stored {
        int id;
        double qmkucun, qmjine, shuliang, jine;
    };
    void writeBatch(bool received);

    std::optional<Stored> stored_;
};

using TKucuns = RowList<TKucun>;

} // namespace ledgero
