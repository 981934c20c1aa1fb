// The raw-material pass end to end: the built quorvane binary runs on a generated
// database. Afterwards every raw material holds its pounds available and quantity to
// purchase, every active raw material's per-plant need figures are computed (not only
// the first one's), and SetTemp holds the rows of the last active raw material.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"
#include "passes/raw/PurchaseQuantity.h"

namespace quorvane {
namespace {

using db::SqliteDatabase;
using db::SqliteStatement;

constexpr int kSampleOrders = 1500;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double ScalarReal(SqliteDatabase& db, const std::string& sql) {
  SqliteStatement s(db, sql);
  return s.Step() ? s.ColumnReal(0) : 0;
}

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

TEST(RawPassEndToEnd, EveryActiveRawMaterialGetsItsFigures) {
  const std::string dir = std::string(QUORVANE_BINARY_DIR);
  const std::string path = dir + "/raw-pass-e2e.db";
  std::remove(path.c_str());
  ASSERT_EQ(Shell(dir + "/tools/quorvane-db sample sqlite:" + path + " --orders " +
                  std::to_string(kSampleOrders) + " > /dev/null"),
            0);
  const int exitCode = Shell(dir + "/app/quorvane --database sqlite:" + path +
                             " --ui none --today-far --today 2025-06-30 > /dev/null");
  ASSERT_TRUE(exitCode == 0 || exitCode == 3) << "exit code " << exitCode;

  SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);

  // The loop: every raw material, inactive ones included.
  SqliteStatement raws(db,
                       "SELECT \"Desc\", Lbs, LbsOrders, LbsAvailable, NeedOrder, OnOrder, MinStock, "
                       "ToPurchase FROM Raw");
  int rows = 0;
  while (raws.Step()) {
    const std::string desc = raws.ColumnText(0);
    EXPECT_NEAR(raws.ColumnReal(3), raws.ColumnReal(1) - raws.ColumnReal(2), 1e-9) << desc;
    EXPECT_EQ(raws.ColumnReal(7), PurchaseQuantity(raws.ColumnReal(4), raws.ColumnReal(5),
                                                   raws.ColumnReal(1), raws.ColumnReal(6)))
        << desc;
    ++rows;
  }
  ASSERT_GT(rows, 1);

  // The need script wrote the per-plant figures of every active raw material.
  EXPECT_EQ(ScalarReal(db,
                       "SELECT COUNT(*) FROM RawPlant p JOIN Raw r ON r.\"Desc\" = p.RawDesc "
                       "WHERE r.Inactive = 0 AND (ABS(p.Available - MAX(0, p.InStock - p.Designated)) > 1e-6 "
                       "OR ABS(p.NeedPurchase - MAX(0, p.OpenOrders - p.OpenPo - p.InStock + "
                       "CASE p.Id WHEN 3 THEN r.MinStock3 WHEN 2 THEN r.MinStock2 ELSE r.MinStock END)) "
                       "> 1e-6)"),
            0);
  const double active = ScalarReal(db, "SELECT COUNT(DISTINCT \"Desc\") FROM Raw WHERE Inactive = 0");
  const double withOrders =
      ScalarReal(db, "SELECT COUNT(DISTINCT RawDesc) FROM RawPlant WHERE OpenOrders > 0");
  EXPECT_GT(withOrders, active / 2) << "need figures of only " << withOrders << " of " << active;

  // SetTemp holds the rows of the last active raw material in description order, and
  // that raw material's need is their total.
  SqliteStatement lastStmt(db, "SELECT MAX(\"Desc\") FROM Raw WHERE Inactive = 0");
  ASSERT_TRUE(lastStmt.Step());
  const std::string last = Quoted(lastStmt.ColumnText(0));
  EXPECT_EQ(ScalarReal(db,
                       "SELECT COUNT(*) FROM SetTemp s WHERE NOT EXISTS (SELECT 1 FROM \"Order\" o "
                       "LEFT JOIN OrdLam l ON l.\"Order\" = o.\"Order\" WHERE o.\"Order\" = s.OrderNo AND "
                       "(o.RawDesc = " + last + " OR l.Sub = " + last + " OR l.Sub2 = " + last +
                           " OR l.Sub3 = " + last + " OR l.Sub4 = " + last + "))"),
            0);
  EXPECT_EQ(ScalarReal(db, "SELECT NeedOrder FROM Raw WHERE \"Desc\" = " + last),
            ScalarReal(db,
                       "SELECT SUM(ABS(PrintNeeded) + ABS(SlitNeeded) + ABS(Lam1Needed) + "
                       "ABS(Lam2Needed) + ABS(Lam3Needed) + ABS(BagNeeded)) FROM SetTemp"));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace quorvane
