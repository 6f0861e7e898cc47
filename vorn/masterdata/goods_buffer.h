#pragma once
// The goods maintenance's edit buffer: the table MC of the workstation's scratch database, whose
// rows are copies of goods rows being changed or one new goods item, written back to mc on saving.
// A goods row taken into the buffer is marked (mc.xz = '1') and so hidden from the goods lists.
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::masterdata {

enum class BufferMode : std::uint8_t {
    Modify = 0, // the buffer holds copies of existing goods rows (or nothing)
    Add = 1,    // the buffer holds one new goods item
};

// Why a buffer may not be saved: the message, and the buffer row (by position) and column it is about.
struct BufferRefusal {
    int row;
    QString message;
    QString field; // the MC column found empty; none for an empty buffer
};

class GoodsBuffer {
public:
    // `scratch` holds the table MC, `server` the goods rows.
    GoodsBuffer(const QSqlDatabase& scratch, const QSqlDatabase& server);

    BufferMode mode() const { return mode_; }

    // The buffer rows in the order they came in; each with every column of MC.
    std::vector<QSqlRecord> rows();
    bool empty();
    // The first row's goods code without blanks; empty when there is no row.
    QString firstCode();

    // Copies a goods row (a record of the goods list) into the buffer and marks it.
    void take(const QSqlRecord& goods);
    // Starts a new goods item under the next goods code, which it returns. Nothing is added (and
    // nothing returned) when there is no counter for goods codes.
    std::optional<QString> addNew();

    // Writes one field of a buffer row (by its ID) at once.
    void setField(int id, const QString& column, const QVariant& value);

    // The first failing check over every row, in buffer order: unit, mnemonic, name and category
    // must not be empty (tested as stored, so a blank passes). An empty buffer lacks a unit.
    std::optional<BufferRefusal> refusal();

    // Checks every row (throws std::invalid_argument with the refusal), stamps every row with
    // `stamp`, then in one transaction updates the goods rows (modify) or adds them (add) and
    // clears every goods mark. Afterwards the buffer is empty and in modify mode.
    void save(const QString& stamp);

    // Empties the buffer and clears every goods mark; nothing reaches the goods rows.
    void cancel();

private:
    void emptyRows();

    QSqlDatabase scratch_;
    QSqlDatabase server_;
    BufferMode mode_ = BufferMode::Modify;
};

// Every goods row's mark is cleared (all workstations share the marks).
void clearGoodsMarks(QSqlDatabase& server);

// Deletes the goods item when its stock sums to zero (also when it never had stock); false, with
// nothing deleted, when stock remains.
bool deleteGoodsWithoutStock(QSqlDatabase& server, const QString& code);

} // namespace vorn::masterdata
