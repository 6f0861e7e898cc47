#pragma once
// Lookup boxes over the small code tables (categories, locations, member-price flags, the yes/no
// table, customers, receiving persons): the name is shown, the code kept in Qt::UserRole; and the "全部" box
// that switches such a lookup off.
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;

namespace vorn {

// Fills `box` with the rows of `table` ("mcfl", "ckmc", "dmyw", "dmsf", "chukudanwei" or "chukuren"; any
// other throws std::invalid_argument), the list showing name and code. A code chosen before stays chosen
// while the table still holds it; otherwise nothing is chosen.
void fillCodeLookup(QComboBox* box, QSqlDatabase& db, const QString& table);

// The chosen code; empty when nothing is chosen.
QString lookupCode(const QComboBox* box);
// The chosen row's name; empty when nothing is chosen.
QString lookupName(const QComboBox* box);
// Chooses the row of `code`; nothing is chosen when the list lacks it (or the code is empty).
void setLookupCode(QComboBox* box, const QString& code);

// Ticking `all` empties the lookup and disables it, unticking enables it; either way `changed` runs.
// Sets the starting state: `all` ticked, the lookup disabled and empty.
void bindAllBox(QCheckBox* all, QComboBox* lookup, std::function<void()> changed);

} // namespace vorn
