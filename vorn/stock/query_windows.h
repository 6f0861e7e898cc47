#pragma once

namespace vorn::stock {

// Registers the stock ledger, the batch stock query and the two record queries for their menu items.
void registerQueryWindows();

} // namespace vorn::stock
