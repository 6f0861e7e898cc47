#pragma once
// The code-table picker "项目选择窗口": a modal choice of one row of a small code table (customers,
// suppliers, handlers, locations, categories, member-price flags), narrowed by name and mnemonic.
#include <QDialog>
#include <QSqlRecord>
#include <optional>

class QLineEdit;
class QPushButton;
class QSqlQueryModel;

namespace vorn {

class DataGrid;
class FieldColumnModel;

class Tformxz : public QDialog {
    Q_OBJECT
public:
    explicit Tformxz(QWidget* owner = nullptr);
    ~Tformxz() override;

    QLineEdit* edbiao; // what is being chosen, in the clerk's words (openTable writes it)
    QSqlQueryModel* aqbiao;
    QLineEdit* edzjm;
    QLineEdit* edmc;
    DataGrid* DBGridEh1;
    QPushButton* buok;
    QPushButton* bucancel;
    QPushButton* buedit;

    // Writes the table's name into edbiao and opens its whole list: every column, or only mc and zjm
    // (the handler choosers). Only the code tables can be chosen from; any other name throws
    // std::invalid_argument.
    void openTable(const QString& table, bool namesOnly = false);
    // Hides the picker and shows it modally; QDialog::Accepted when a row was chosen.
    int pick();

    // The chosen row (the row under the grid's cursor); an empty record when the list is empty.
    QSqlRecord currentRecord() const;
    QString value(const QString& field) const;

    // The list narrowed to the rows whose name and mnemonic contain what the two edits hold.
    void Narrow();
    // "确定": ignored while the list is empty, so a caller never takes an empty row.
    void buokClick();
    // "编辑": the maintenance window of the person and partner tables, once it is built.
    void bueditClick();

    // The whole calling protocol: the chosen row, or std::nullopt when the user cancelled.
    static std::optional<QSqlRecord> choose(QWidget* owner, const QString& table, bool namesOnly = false);

private:
    QString tableName() const;
    void selectFirstRow();

    FieldColumnModel* columns_;
    QString table_;
};

// The code tables the picker reads, by their own spelling; empty for any other name.
QString codeTableName(const QString& name);
// What a code table holds, as the picker shows it ("购领单位" for chukudanwei); empty for any other name.
QString codeTableCaption(const QString& table);

} // namespace vorn
