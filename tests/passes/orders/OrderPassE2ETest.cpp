// The order pass end to end: the built quorvane binary runs on a generated database.
// Afterwards every order that was processed holds Instock = Totproduct - Shipped
// (0 where the remainder reads as -1, 0 or 1), and the columns the run does not
// write are exactly as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/Value.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane {
namespace {

using db::SqliteDatabase;
using db::SqliteStatement;

// Sample size for the generator; at least half of these orders must come through the Instock check
// at the end.
constexpr int kSampleOrders = 1500;

// ASCII lower-casing through unsigned char, so bytes above 127 reach tolower as non-negative
// values; column names read from the database are compared with the lower-case sets in kGuarded.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// FNV-1a over every value of TABLE's columns except EXCLUDED, row by row in row-id order.
std::uint64_t Digest(SqliteDatabase& db, const std::string& table, const std::set<std::string>& excluded) {
  std::vector<std::string> columns;
  {
    // Column 1 of each table_info row is the column's name, in the table's declared order.
    SqliteStatement info(db, "PRAGMA table_info(\"" + table + "\")");
    while (info.Step()) {
      const std::string name = info.ColumnText(1);
      if (!excluded.count(Lower(name))) columns.push_back("\"" + name + "\"");
    }
  }
  std::string list;
  for (const auto& c : columns) list += (list.empty() ? "" : ", ") + c;
  // Reading in row-id order makes the digest independent of the order a plain scan would return.
  SqliteStatement rows(db, "SELECT " + list + " FROM \"" + table + "\" ORDER BY rowid");
  // 64-bit FNV-1a offset basis and prime. Mixing the extra 0xff byte after each value marks where
  // it ends, so values "I1","I23" and "I12","I3" hash differently.
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](const std::string& bytes) {
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
  };
  while (rows.Step()) {
    for (int i = 0; i < rows.ColumnCount(); ++i) {
      const db::Value v = rows.Column(i);
      // A tag letter per storage class keeps integer 1 and text "1" apart; reals are written with
      // 17 significant digits, so any change in the stored double changes the text.
      if (v.IsNull()) mix("N");
      else if (v.IsInteger()) mix("I" + std::to_string(v.Integer()));
      else if (v.IsReal()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "R%.17g", v.Real());
        mix(buf);
      } else if (v.IsText()) mix("T" + v.Text());
      else mix("B" + std::string(v.Bytes().begin(), v.Bytes().end()));
    }
  }
  return h;
}

// One table to guard: its name and the lower-case columns left out of its digest.
struct Guarded {
  std::string table;
  std::set<std::string> written;  // lower case: columns the run writes
};

// Tables the order pass reads, with the columns the whole run may write in them.
const std::vector<Guarded> kGuarded = {
    {"Order", {"totproduct", "shipped", "billed", "instock", "instock2", "commpaid", "lipat", "amtpercart"}},
    {"Btran", {"forstock", "fromstock"}},
    {"OrSched", {"shipped", "billed", "closed"}},
    {"BlHead", {}},
    {"InTran", {}},
    {"Product", {}},
    {"OrdFinish", {}},
};

// Decodes std::system's wait status; a command ended by a signal gives -1, which no check here
// accepts.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OrderPassEndToEnd, InstockFollowsProductionAndOtherColumnsStay) {
  // QUORVANE_BINARY_DIR is a compile-time definition naming the build directory that holds the
  // tools and the application.
  const std::string dir = std::string(QUORVANE_BINARY_DIR);
  const std::string path = dir + "/order-pass-e2e.db";
  const std::string reportPath = dir + "/order-pass-e2e.json";
  std::remove(path.c_str());
  // The generator's output is discarded; a nonzero exit stops the test before anything else runs.
  ASSERT_EQ(Shell(dir + "/tools/quorvane-db sample sqlite:" + path + " --orders " +
                  std::to_string(kSampleOrders) + " > /dev/null 2>&1"),
            0);

  std::vector<std::uint64_t> before;
  {
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
    // Digests taken before the run, each without the columns the run may write, so the after-run
    // digests must match exactly.
    for (const auto& g : kGuarded) before.push_back(Digest(db, g.table, g.written));
  }

  const int exitCode = Shell(dir + "/app/quorvane --database sqlite:" + path +
                             " --ui none --today-far --today 2025-06-30 --report " + reportPath + " > /dev/null 2>&1");
  // Exit codes 0 and 3 are both accepted; any other stops the test.
  ASSERT_TRUE(exitCode == 0 || exitCode == 3) << "exit code " << exitCode;

  std::set<std::int64_t> failed;
  std::ifstream in(reportPath);
  const nlohmann::json report = nlohmann::json::parse(in);
  for (const auto& f : report["failures"])
    if (f["pass"] == "orders") failed.insert(std::stoll(f["record"].get<std::string>().substr(6)));

  SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
  for (size_t i = 0; i < kGuarded.size(); ++i)
    EXPECT_EQ(Digest(db, kGuarded[i].table, kGuarded[i].written), before[i]) << kGuarded[i].table;

  SqliteStatement orders(db, "SELECT \"Order\", Totproduct, Shipped, Instock, Billed FROM \"Order\"");
  int checked = 0;
  while (orders.Step()) {
    const std::int64_t order = orders.ColumnInteger(0);
    // A failed order must keep Totproduct 0 and is left out of the Instock check.
    if (failed.count(order)) {
      EXPECT_EQ(orders.ColumnReal(1), 0) << "failed order " << order;
      continue;
    }
    // A null would read as 0 below and could pass the comparison by chance.
    ASSERT_FALSE(orders.ColumnIsNull(2) || orders.ColumnIsNull(3) || orders.ColumnIsNull(4))
        << "order " << order;
    const double remainder = orders.ColumnReal(1) - orders.ColumnReal(2);
    // nearbyint rounds to nearest with ties to even under the default mode: a remainder of 1.4
    // reads 1 and gives 0, 1.6 reads 2 and stays 1.6, and 1.5 reads 2 and stays 1.5.
    const double expected = std::fabs(std::nearbyint(remainder)) <= 1 ? 0 : remainder;
    // Exact equality, since the expected value is computed from the same stored doubles.
    EXPECT_EQ(orders.ColumnReal(3), expected) << "order " << order;
    ++checked;
  }
  // Keeps a run that failed most orders from passing on a handful of checks.
  EXPECT_GT(checked, kSampleOrders / 2);
  std::remove(path.c_str());
  std::remove(reportPath.c_str());
}

}  // namespace
}  // namespace quorvane
