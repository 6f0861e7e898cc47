#pragma once
// The one template behind the nine row classes and their lists: typed fields per column, read and
// written with bound values on a connection the caller lends.
#include "ledgero/dbutil.h"
#include "ledgero/schema.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace ledgero {

template <class R> struct FieldDef {
    using Ptr = std::variant<QString R::*, double R::*, int R::*, QDateTime R::*>;
    const char* column; // UTF-8 column name
    Ptr member;
    bool identity = false; // assigned by the database: never inserted or updated
    bool trimmed = false;
};

// Error prefixes of the four kinds of statement, with the class's table word.
struct ErrorPrefixes {
    QString read, add, update, remove;
    explicit ErrorPrefixes(const QString& word)
        : read(QString::fromUtf8("从表%1读取数据出错: ").arg(word)),
          add(QString::fromUtf8("向表%1新增数据时出错: ").arg(word)),
          update(QString::fromUtf8("在表%1中更新数据时出错: ").arg(word)),
          remove(QString::fromUtf8("从表%1中删除数据时出错: ").arg(word)) {}
};

// Placeholders of fields are ":f_<n>"; a condition must not use that form.
void checkConditionBinds(const Sql& where);
QString refusedEmptyCondition();

// Derived supplies: static const char* tableName(); static const char* tableWord();
//                   static const std::vector<FieldDef<Derived>>& fields();
template <class Derived> class RowBase {
public:
    QSqlDatabase Connection;
    // When lent (by a save that runs the same statements line after line), the object's statements
    // run through it on its connection, each prepared once; else each is prepared anew on Connection.
    PreparedStatements* Statements = nullptr;

    // Reads the first row the condition selects; false (fields untouched) when there is none.
    bool Get(const Where& where = {}) {
        QSqlQuery own;
        QSqlQuery& q = execute(selectSql(where), prefixes().read, own);
        if (!q.next())
            return false;
        self().readRecord(q.record());
        return true;
    }

    // True when the condition selects at least one row.
    bool exists(const Where& where) {
        QSqlQuery own;
        return execute(selectSql(where), prefixes().read, own).next();
    }

    // Inserts the object as a new row; the identity field receives the value the database gave.
    void Add() {
        QStringList cols, marks;
        Binds binds;
        const FieldDef<Derived>* identity = nullptr;
        const auto& defs = Derived::fields();
        for (size_t i = 0; i < defs.size(); ++i) {
            if (defs[i].identity) {
                identity = &defs[i];
                continue;
            }
            cols << QString::fromUtf8(defs[i].column);
            marks << placeholder(i);
            binds.emplace_back(marks.back(), value(defs[i]));
        }
        QString text = QString("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(QString::fromUtf8(Derived::tableName()), cols.join(", "), marks.join(", "));
        if (identity)
            text += " RETURNING " + QString::fromUtf8(identity->column);
        QSqlQuery own;
        QSqlQuery& q = execute(Sql(text, binds), prefixes().add, own);
        if (identity && q.next())
            self().*std::get<int Derived::*>(identity->member) = q.value(0).toInt();
    }

    // Updates the rows the condition selects; an empty condition is refused, never "every row".
    void Update(const Where& where) {
        if (where.isEmpty())
            throw DbError(prefixes().update + refusedEmptyCondition());
        QSqlQuery own;
        execute(updateSql(where, self()), prefixes().update, own);
    }

    void Delete(const Where& where) {
        if (where.isEmpty())
            throw DbError(prefixes().remove + refusedEmptyCondition());
        QSqlQuery own;
        execute(deleteSql(where), prefixes().remove, own);
    }

    // Copies every field but the connection into `target`.
    void Clone(Derived& target) const {
        QSqlDatabase keep = target.Connection;
        target = self();
        target.Connection = keep;
    }
    std::unique_ptr<Derived> Clone() const { return std::make_unique<Derived>(self()); }

    // Fills the fields from a result row; a missing column is an error of the caller's statement.
    void readRecord(const QSqlRecord& rec) {
        for (const auto& f : Derived::fields()) {
            const int idx = rec.indexOf(QString::fromUtf8(f.column));
            if (idx < 0)
                throw std::runtime_error(std::string("column missing from result: ") + f.column);
            const QVariant v = rec.value(idx);
            std::visit(
                [&](auto m) {
                    using T = std::remove_reference_t<decltype(self().*m)>;
                    if constexpr (std::is_same_v<T, QString>)
                        self().*m = readText(v);
                    else if constexpr (std::is_same_v<T, double>)
                        self().*m = readDouble(v);
                    else if constexpr (std::is_same_v<T, int>)
                        self().*m = readInt(v);
                    else
                        self().*m = readDate(v);
                },
                f.member);
        }
    }

    static const ErrorPrefixes& prefixes() {
        static const ErrorPrefixes p(QString::fromUtf8(Derived::tableWord()));
        return p;
    }

    static Sql selectSql(const Where& where) {
        checkConditionBinds(where);
        return Sql("SELECT * FROM " + QString::fromUtf8(Derived::tableName()) + " " + where.text,
                   where.binds);
    }

    static Sql deleteSql(const Where& where) {
        checkConditionBinds(where);
        return Sql("DELETE FROM " + QString::fromUtf8(Derived::tableName()) + " " + where.text, where.binds);
    }

    // UPDATE … SET every non-identity field, then the condition; values bound from `row`.
    static Sql updateSql(const Where& where, const Derived& row) {
        checkConditionBinds(where);
        QStringList sets;
        Binds binds;
        const auto& defs = Derived::fields();
        for (size_t i = 0; i < defs.size(); ++i) {
            if (defs[i].identity)
                continue;
            sets << QString::fromUtf8(defs[i].column) + " = " + placeholder(i);
            binds.emplace_back(placeholder(i), row.value(defs[i]));
        }
        binds.insert(binds.end(), where.binds.begin(), where.binds.end());
        return Sql("UPDATE " + QString::fromUtf8(Derived::tableName()) + " SET " + sets.join(", ") + " " +
                       where.text,
                   binds);
    }

    QVariant value(const FieldDef<Derived>& f) const {
        return std::visit(
            [&](auto m) -> QVariant {
                const auto& v = self().*m;
                using T = std::remove_cvref_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>)
                    return textValue(f.trimmed ? v.trimmed() : v);
                else if constexpr (std::is_same_v<T, double>)
                    return QVariant(isDecimal(f) ? decimal4(v) : v);
                else if constexpr (std::is_same_v<T, int>)
                    return QVariant(v);
                else
                    return dateValue(v);
            },
            f.member);
    }

    // Whether the field's column is decimal(20,4) in the schema, looked up once per class.
    static bool isDecimal(const FieldDef<Derived>& f) {
        static const std::vector<bool> flags = [] {
            std::vector<bool> v;
            const schema::Table* t = schema::findTable(QString::fromUtf8(Derived::tableName()));
            for (const auto& d : Derived::fields()) {
                const schema::Column* c = t ? t->column(QString::fromUtf8(d.column)) : nullptr;
                v.push_back(c && c->kind == schema::Kind::Decimal);
            }
            return v;
        }();
        const auto& defs = Derived::fields();
        return flags[static_cast<size_t>(&f - defs.data())];
    }

protected:
    static QString placeholder(size_t i) { return QString(":f_%1").arg(i); }

    // Runs a statement of this object through the lent statements, or else into `own` on Connection.
    QSqlQuery& execute(const Sql& sql, const QString& errorPrefix, QSqlQuery& own) {
        if (Statements)
            return Statements->run(sql, errorPrefix);
        own = run(Connection, sql, errorPrefix);
        return own;
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// An owning list of row objects sharing one lent connection.
template <class Row> class RowList {
public:
    QSqlDatabase Connection;

    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }

    int Add(std::unique_ptr<Row> item) {
        item->Connection = Connection;
        items_.push_back(std::move(item));
        return Count() - 1;
    }
    void Insert(int index, std::unique_ptr<Row> item) {
        if (index < 0 || index > Count())
            throw std::out_of_range("list index out of bounds (" + std::to_string(index) + ")");
        item->Connection = Connection;
        items_.insert(items_.begin() + index, std::move(item));
    }
    Row* GetItem(int index) const { return items_.at(index).get(); }
    Row* operator[](int index) const { return GetItem(index); }
    // Replaces and frees the item at `index`; the new item keeps its own connection.
    void SetItem(int index, std::unique_ptr<Row> item) { items_.at(index) = std::move(item); }
    int IndexOf(const Row* item) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == item)
                return static_cast<int>(i);
        return -1;
    }
    int Remove(const Row* item) {
        const int i = IndexOf(item);
        if (i >= 0)
            items_.erase(items_.begin() + i);
        return i;
    }
    Row* AddItem() { return GetItem(Add(std::make_unique<Row>())); }
    Row* InsertItem(int index) {
        Insert(index, std::make_unique<Row>());
        return GetItem(index);
    }

    // Replaces the items by one per row of the statement's result.
    void DBGetData(const Sql& statement) {
        Clear();
        QSqlQuery q = run(Connection, statement, Row::prefixes().read);
        while (q.next())
            AddItem()->readRecord(q.record());
    }
    void DBGet(const Where& where = {}) { DBGetData(Row::selectSql(where)); }

    // Adds every item in order; the first failure stops and propagates, earlier rows stay.
    void DBAdd() {
        for (auto& item : items_)
            item->Add();
    }

    // Runs the update once per item, each with its own values and the same condition.
    void DBUpdate(const Where& where) {
        if (where.isEmpty())
            throw DbError(Row::prefixes().update + refusedEmptyCondition());
        if (items_.empty())
            return;
        ensureOpen(Connection);
        // The statement text is the same for every item: prepare it once, bind each item's values.
        QSqlQuery q(Connection);
        for (auto& item : items_) {
            const Sql sql = Row::updateSql(where, *item);
            if (&item == &items_.front())
                prepare(q, sql, Row::prefixes().update);
            else
                for (const auto& [name, value] : sql.binds)
                    q.bindValue(name, value);
            exec(q, Row::prefixes().update);
        }
    }

    void DBDelete(const Where& where) {
        if (where.isEmpty())
            throw DbError(Row::prefixes().remove + refusedEmptyCondition());
        run(Connection, Row::deleteSql(where), Row::prefixes().remove);
    }

private:
    std::vector<std::unique_ptr<Row>> items_;
};

} // namespace ledgero
