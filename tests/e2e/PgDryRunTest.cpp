// The dry run on a PostgreSQL database: it leaves every table of the server exactly
// as it was, and its change list is, value for value, the difference the real run
// then makes on the server (worked out here from the tables before and after, by row
// key and column), and the list of a dry run on an SQLite file holding the same data.
// The real run's own list, taken from what its writes return, is the same difference.
// The rows are numbered with gaps, so that a list naming rows by anything but their
// key on the server would differ.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/Catalog.h"
#include "db/DatabaseFactory.h"
#include "db/SqlQuote.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/SuiteSample.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {
namespace {
namespace fs = std::filesystem;

const std::string kQuorvane = QUORVANE_BIN;
constexpr int kSampleOrders = 150;
constexpr const char* kToday = "2025-03-01";
// The tables the run empties and fills again are listed row by row; the rows a run
// adds there take the number the database gives them, which differs between a
// server and a file, so the tests compare these tables by content.
const std::set<std::string> kRefilled = {"RawPlant", "SetTemp"};
// The tables whose rows the set-up removes on both sides, leaving gaps in the keys.
const std::vector<std::string> kThinned = {"Customer", "Order", "Raw"};

nlohmann::json Json(const db::Value& v) {
  if (v.IsNull()) return nullptr;
  if (v.IsInteger()) return v.Integer();
  if (v.IsReal()) return v.Real();
  if (v.IsText()) return v.Text();
  ADD_FAILURE() << "unexpected blob";
  return nullptr;
}

// Every row of every table, by table and row key, each row a JSON object of its
// columns. A table without a row key (the work table the run makes on a server) is
// numbered in the order of its contents.
using Contents = std::map<std::string, std::map<std::int64_t, nlohmann::json>>;

Contents ReadAll(db::Database& database) {
  db::Catalog catalog(database);
  Contents all;
  for (const std::string& name : catalog.TableNames()) {
    const db::TableInfo* info = catalog.FindTable(name);
    const bool keyed = info->addRowIdentity.empty();
    std::string sql = "SELECT " + (keyed ? database.GetDialect().rowIdentity : std::string("0"));
    for (const db::ColumnInfo& c : info->columns) sql += ", " + db::QuoteName(c.name);
    auto st = database.Prepare(sql + " FROM " + db::QuoteName(info->name));
    std::vector<nlohmann::json> unkeyed;
    auto& rows = all[info->name];
    while (st->Step()) {
      nlohmann::json row = nlohmann::json::object();
      for (std::size_t c = 0; c < info->columns.size(); ++c)
        row[info->columns[c].name] = Json(st->Column(static_cast<int>(c + 1)));
      if (keyed)
        rows[st->ColumnInteger(0)] = row;
      else
        unkeyed.push_back(row);
    }
    std::sort(unkeyed.begin(), unkeyed.end(), [](const auto& a, const auto& b) { return a.dump() < b.dump(); });
    for (std::size_t i = 0; i < unkeyed.size(); ++i) rows[static_cast<std::int64_t>(i + 1)] = unkeyed[i];
  }
  return all;
}

// The relations of the test's schema (tables, indexes, sequences), by name and kind.
std::string Relations(db::Database& server) {
  return ScalarOf(server,
                  "SELECT string_agg(c.relname || ':' || c.relkind::text, ' ' ORDER BY c.relname) FROM pg_class c "
                  "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema()")
      .Text();
}

// Change-list lines as comparable text: each canonical (keys in order) and without
// its natural key; for the refilled tables, rows by content only, a row removed and
// the same content added cancelling out.
std::multiset<std::string> Canonical(const std::vector<nlohmann::json>& lines) {
  std::multiset<std::string> out;
  std::map<std::string, std::multiset<std::string>> removed, added;
  for (nlohmann::json line : lines) {
    line.erase("key");
    const std::string table = line["table"];
    if (!kRefilled.count(table)) {
      out.insert(line.dump());
    } else if (line.contains("removed")) {
      removed[table].insert(line["removed"].dump());
    } else {
      added[table].insert(line["added"].dump());
    }
  }
  for (const std::string& table : kRefilled) {
    for (const std::string& row : std::multiset<std::string>(removed[table])) {
      const auto same = added[table].find(row);
      if (same == added[table].end()) continue;
      added[table].erase(same);
      removed[table].erase(removed[table].find(row));
    }
    for (const std::string& row : removed[table])
      out.insert(nlohmann::json{{"table", table}, {"removed", nlohmann::json::parse(row)}}.dump());
    for (const std::string& row : added[table])
      out.insert(nlohmann::json{{"table", table}, {"added", nlohmann::json::parse(row)}}.dump());
  }
  return out;
}

// The difference of two states of the server as change-list lines: by table, row
// key and column.
std::vector<nlohmann::json> Difference(const Contents& before, const Contents& after) {
  std::vector<nlohmann::json> out;
  std::set<std::string> tables;
  for (const auto& [t, rows] : before) tables.insert(t);
  for (const auto& [t, rows] : after) tables.insert(t);
  static const std::map<std::int64_t, nlohmann::json> kNone;
  for (const std::string& t : tables) {
    const auto& b = before.count(t) ? before.at(t) : kNone;
    const auto& a = after.count(t) ? after.at(t) : kNone;
    for (const auto& [row, content] : b) {
      const auto it = a.find(row);
      if (it == a.end() || kRefilled.count(t)) {
        out.push_back({{"table", t}, {"row", row}, {"removed", content}});
        continue;
      }
      for (const auto& [column, old] : content.items())
        if (old != it->second[column])
          out.push_back({{"table", t}, {"row", row}, {"column", column}, {"old", old}, {"new", it->second[column]}});
    }
    for (const auto& [row, content] : a)
      if (!b.count(row) || kRefilled.count(t)) out.push_back({{"table", t}, {"row", row}, {"added", content}});
  }
  return out;
}

std::vector<nlohmann::json> ReadList(const fs::path& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) lines.push_back(nlohmann::json::parse(text));
  return lines;
}

// The summary's counts of values a run would change, but for the refilled tables.
std::string ChangeCounts(const std::string& summary) {
  const std::size_t at = summary.find("Values that a run would change:");
  if (at == std::string::npos) return "";
  std::string out;
  std::istringstream in(summary.substr(at));
  std::string line;
  bool refilled = false;
  while (std::getline(in, line)) {
    if (line.rfind("  ", 0) == 0 && line[2] != ' ') refilled = kRefilled.count(line.substr(2, line.find(':') - 2)) > 0;
    if (!refilled) out += line + "\n";
  }
  return out;
}

class PgDryRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sample_.Make("qv-e2e-pgdry", kSampleOrders, "9"); }
  static void TearDownTestSuite() { sample_.Remove(); }

  // The same data in an SQLite file and on the server, every row under the same
  // number on both, with gaps.
  void SetUp() override {
    QUORVANE_REQUIRE_PG();
    file_ = (work_ / "site.db").string();
    fs::copy_file(sample_.File(), file_);
    pg_ = std::make_unique<PgTestDatabase>();
    ASSERT_NO_FATAL_FAILURE(CopyToServer(file_, *pg_, work_.Path()));
    std::string error;
    for (const db::DatabaseUri& uri : {db::SqliteUri(file_), *db::ParseDatabaseUri(pg_->Uri(), "", &error)}) {
      auto database = db::OpenDatabase(uri, db::OpenMode::ReadWrite);
      for (const std::string& table : kThinned)
        database->Exec("DELETE FROM " + db::QuoteName(table) + " WHERE " + database->GetDialect().rowIdentity +
                       " % 4 = 3");
    }
  }

  ProcessResult Run(const std::string& database, std::vector<std::string> extra) {
    std::vector<std::string> args = {kQuorvane, "--database", database, "--today-far", "--today", kToday, "--ui", "none"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(args, work_.Path());
  }

  static SuiteSample sample_;
  ScratchDir work_{"qv-e2e-pgdry-case"};
  std::string file_;
  std::unique_ptr<PgTestDatabase> pg_;
};

SuiteSample PgDryRun::sample_;

TEST_F(PgDryRun, LeavesTheServerAsItWasAndListsWhatTheRealRunThenWrites) {
  // Twice: on the data as generated, and after a real run has left its work table and
  // refilled rows, and figures that a second run changes again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Contents before = ReadAll(pg_->Db());
    const std::string relations = Relations(pg_->Db());

    const ProcessResult dry = Run(pg_->Uri(), {"--dry-run", "--changes", (work_ / "pg-dry.jsonl").string()});
    ASSERT_TRUE(dry.code == 0 || dry.code == 3) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("Dry run: nothing was written"), std::string::npos) << dry.out;
    EXPECT_TRUE(ReadAll(pg_->Db()) == before) << "the dry run changed the server's tables";
    EXPECT_EQ(Relations(pg_->Db()), relations);

    const ProcessResult fileDry = Run(file_, {"--dry-run", "--changes", (work_ / "file-dry.jsonl").string()});
    ASSERT_EQ(fileDry.code, dry.code) << fileDry.out << fileDry.err;

    const ProcessResult real = Run(pg_->Uri(), {"--changes", (work_ / "pg-real.jsonl").string()});
    ASSERT_EQ(real.code, dry.code) << real.out << real.err;
    EXPECT_EQ(PassCounts(real.out), PassCounts(dry.out));
    const std::multiset<std::string> expected = Canonical(Difference(before, ReadAll(pg_->Db())));
    EXPECT_FALSE(expected.empty());

    const std::vector<nlohmann::json> list = ReadList(work_ / "pg-dry.jsonl");
    EXPECT_TRUE(Canonical(list) == expected) << "the dry run's list differs from what the real run wrote";
    const std::vector<nlohmann::json> realList = ReadList(work_ / "pg-real.jsonl");
    EXPECT_TRUE(Canonical(realList) == expected) << "the real run's list differs from what it wrote";
    EXPECT_TRUE(Canonical(ReadList(work_ / "file-dry.jsonl")) == expected)
        << "the dry run on the file lists other changes";
    EXPECT_NE(ChangeCounts(dry.out), "") << dry.out;
    EXPECT_EQ(ChangeCounts(dry.out), ChangeCounts(fileDry.out));

    // A row is named by its key on the server: a customer's line by the key of the row
    // holding that customer's code, a removed row of a refilled table by its key.
    int named = 0;
    std::vector<nlohmann::json> both = list;
    both.insert(both.end(), realList.begin(), realList.end());
    for (const nlohmann::json& line : both) {
      const std::int64_t row = line["row"];
      if (line["table"] == "Customer") {
        ASSERT_TRUE(before.at("Customer").count(row)) << line.dump();
        EXPECT_EQ(line["key"], before.at("Customer").at(row)["Code"]) << line.dump();
        ++named;
      } else if (line["table"] == "RawPlant" && line.contains("removed")) {
        ASSERT_TRUE(before.at("RawPlant").count(row)) << line.dump();
        EXPECT_EQ(line["removed"], before.at("RawPlant").at(row)) << line.dump();
        ++named;
      }
    }
    EXPECT_GT(named, 0);

    const ProcessResult fileReal = Run(file_, {});
    ASSERT_EQ(fileReal.code, real.code) << fileReal.out << fileReal.err;
  }
}

TEST_F(PgDryRun, AChangeListOfARealRunIsRefusedWhereTriggersWriteBesideTheRun) {
  // The list is taken from what the run's statements return, which says nothing of
  // the rows a trigger writes beside them.
  pg_->Db().Exec(
      "CREATE TABLE \"Audit\" (\"Code\" bigint);"
      "CREATE FUNCTION audit_customer() RETURNS trigger LANGUAGE plpgsql AS "
      "$$ BEGIN INSERT INTO \"Audit\" VALUES (NEW.\"Code\"); RETURN NEW; END $$;"
      "CREATE TRIGGER audit_customer AFTER UPDATE ON \"Customer\" FOR EACH ROW EXECUTE FUNCTION audit_customer()");
  const Contents before = ReadAll(pg_->Db());
  const fs::path list = work_ / "real.jsonl";
  const ProcessResult real = Run(pg_->Uri(), {"--changes", list.string()});
  EXPECT_EQ(real.code, 1) << real.out << real.err;  // stopped before writing anything
  EXPECT_NE(real.err.find("--dry-run --changes FILE"), std::string::npos) << real.err;
  EXPECT_FALSE(fs::exists(list));
  EXPECT_TRUE(ReadAll(pg_->Db()) == before) << "the refused run changed the server's tables";
}

}  // namespace
}  // namespace quorvane::testing
