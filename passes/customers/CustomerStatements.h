// CustomerStatements: the set-based statement texts of the customer pass, in the
// order the pass runs them.
//
// Each function returns one statement text exactly as it is sent to QueryDB: fixed
// pieces with the date texts inserted. A text may hold several statements separated
// by ";" (temporary tables live only inside their own text). The functions are pure;
// they read nothing but their arguments.
#pragma once

#include <array>
#include <string>

#include "passes/customers/CustomerDates.h"

namespace quorvane {

// Zeroes Current, Balance, the six buckets and Opencr of every customer.
std::string ResetStatement();

// Balance, YTD and MTD counts and dollars, and the Over120, Over90 and Over60 buckets
// from the invoice headers. Customers without invoices get NULL in those columns.
std::string AgingStatement(const CustomerDateTexts& d);

// The 31-60 day range split in two: Over45 (46-60 days) and Over30 (31-45 days).
std::string Bucket45SplitStatement(const CustomerDateTexts& d);
// The 31-60 day range as one bucket, Over30.
std::string Bucket30Statement(const CustomerDateTexts& d);

// Folds Over120 into Over90 and zeroes Over120 (sites that age no further than 90 days).
std::string FoldOver120Statement();

// The fifteen statements after the aging, in order: open credits, average days to
// pay, last sale, last payment, eight NULL fixes, Current from Balance, Current less
// the buckets, Balance less open credits.
inline constexpr size_t kBalanceStatementCount = 15;
std::array<std::string, kBalanceStatementCount> BalanceStatements(const CustomerDateTexts& d);

// The individual statements of BalanceStatements, for tests and for naming steps.
std::string OpenCreditsStatement(const CustomerDateTexts& d);
std::string AveragePayDaysStatement(const CustomerDateTexts& d);
std::string LastSaleStatement();
std::string LastPaymentStatement();
std::string NullToZeroStatement(const std::string& column);

}  // namespace quorvane
