#pragma once
// A busy shop's history made up with a fixed seed: goods, batches, customers, outbound lines,
// receipts and the stock ledger, filled into a database made by the project's schema routine.
#include <QSqlDatabase>
#include <QString>
#include <cstdint>

namespace vornbench {

struct Volumes {
    int goods = 100'000;
    int batchesPerGoods = 3;
    int customers = 10'000;
    int suppliers = 1'000;
    int outboundLines = 1'000'000;
    int linesPerDocument = 10;
    int receipts = 300'000;
    int ledgerRows = 5'000'000;
};

// The full volumes times `fraction`, each at least what the benchmarks need (100 goods for a 100-line
// sale, a few customers).
Volumes volumesAt(double fraction);

// The goods code and customer code the benchmarks pick (both exist at any volume).
QString goodsCode(int index);
QString customerCode(int index);

// The first document number the generated history leaves free for the benchmarks' sales.
inline const QString kFirstFreeNumber = QStringLiteral("9000000000");

// Creates the schema (tables, views, indexes, delivered rows) on an empty database and fills it. The
// indexes are dropped while the rows go in and made again after, as a restore would. On PostgreSQL
// the statistics are brought up to date at the end. `progress` hears each table as it is begun.
void makeDatabase(QSqlDatabase& db, const Volumes& v, std::uint32_t seed = 24,
                  void (*progress)(const char*) = nullptr);

} // namespace vornbench
