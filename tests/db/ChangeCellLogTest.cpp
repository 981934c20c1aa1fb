#include "db/ChangeCellLog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>

#include "db/DatabaseError.h"

namespace quorvane::db {
namespace {

namespace fs = std::filesystem;

// A cell as the test keeps it: values own their bytes.
struct OwnedValue {
  CellValue::Kind kind = CellValue::Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;

  static OwnedValue From(const CellValue& v) { return {v.kind, v.integer, v.real, std::string(v.bytes)}; }
  CellValue View() const { return {kind, integer, real, bytes}; }
  bool operator==(const OwnedValue&) const = default;
};

struct OwnedCell {
  std::int64_t run = 0;
  std::vector<OwnedValue> key;
  OwnedValue before, after;
  bool operator==(const OwnedCell&) const = default;
};

using CellId = std::tuple<std::uint32_t, std::int64_t, std::uint32_t>;  // table, row, column

std::map<CellId, OwnedCell> FoldAll(ChangeCellLog& log, std::vector<CellId>* order = nullptr) {
  std::map<CellId, OwnedCell> folded;
  log.Fold([&](const ChangeCellLog::Cell& c) {
    OwnedCell cell{c.run, {}, OwnedValue::From(c.before), OwnedValue::From(c.after)};
    for (const CellValue& k : c.key) cell.key.push_back(OwnedValue::From(k));
    const CellId id{c.table, c.row, c.column};
    EXPECT_FALSE(folded.count(id)) << "a cell visited twice";
    folded[id] = cell;
    if (order) order->push_back(id);
  });
  return folded;
}

OwnedValue RandomValue(std::mt19937& random) {
  switch (random() % 5) {
    case 0: return {};
    case 1: return {CellValue::Kind::Integer, static_cast<std::int64_t>(random() % 7) - 3, 0, ""};
    case 2: return {CellValue::Kind::Real, 0, (random() % 100) / 8.0, ""};
    case 3: return {CellValue::Kind::Text, 0, 0, std::string(random() % 40, static_cast<char>('a' + random() % 26))};
    default: return {CellValue::Kind::Blob, 0, 0, std::string(random() % 5, '\0')};
  }
}

class ChangeCellLogTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-cell-log-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string SpillPath() const { return (dir_ / "cells").string(); }

  fs::path dir_;
};

// Thousands of changes, many to the same cells, in a random order of tables, rows and
// columns: the fold gives each cell once, in order, with its key and old value from
// its first change and its new value and run from its last, whether the log kept
// everything in memory or spilled it in many sorted runs.
TEST_P(ChangeCellLogTest, FoldsEveryCellToItsFirstOldAndLastNewValue) {
  std::mt19937 random(20261213);
  ChangeCellLog log(SpillPath(), GetParam());
  std::map<CellId, OwnedCell> expected;
  for (std::int64_t run = 1; run <= 6000; ++run) {
    const CellId id{random() % 3, static_cast<std::int64_t>(random() % 60) - 5, random() % 4};
    const std::vector<OwnedValue> key = {RandomValue(random), RandomValue(random)};
    const OwnedValue before = RandomValue(random), after = RandomValue(random);
    std::vector<CellValue> keyView;
    for (const OwnedValue& k : key) keyView.push_back(k.View());
    log.Add(std::get<0>(id), std::get<1>(id), std::get<2>(id), run, keyView, before.View(), after.View());

    auto [it, first] = expected.try_emplace(id, OwnedCell{run, key, before, after});
    if (!first) {
      it->second.run = run;
      it->second.after = after;
    }
  }
  std::vector<CellId> order;
  EXPECT_EQ(FoldAll(log, &order), expected);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(fs::exists(SpillPath()), GetParam() < 1000) << "only a log over its budget spills";
  EXPECT_TRUE(FoldAll(log).empty()) << "a folded log is empty";
}

INSTANTIATE_TEST_SUITE_P(Budgets, ChangeCellLogTest, ::testing::Values(std::size_t{1} << 24, 900, 200, 1),
                         [](const auto& info) { return "Budget" + std::to_string(info.param); });

TEST(ChangeCellLogFile, TheSpillFileGoesWithTheLog) {
  const fs::path path = fs::temp_directory_path() / ("qv-cell-log-file-" + std::to_string(::getpid()));
  {
    ChangeCellLog log(path.string(), 1);
    log.Add(0, 1, 0, 1, {}, CellValue{}, CellValue{CellValue::Kind::Integer, 1, 0, {}});
    ASSERT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

// Spills are written on a thread of their own: a write that fails there still fails
// the log's caller (here past a file size limit of a few bytes, which makes the write
// fail with EFBIG once SIGXFSZ is ignored).
TEST(ChangeCellLogFile, ASpillThatCannotBeWrittenFailsTheCaller) {
  const fs::path path = fs::temp_directory_path() / ("qv-cell-log-full-" + std::to_string(::getpid()));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    ChangeCellLog log(path.string(), 1);
    const CellValue text{CellValue::Kind::Text, 0, 0, "a value longer than the limit allows"};
    for (int i = 0; i < 50; ++i) log.Add(0, i, 0, i, {}, CellValue{}, text);
    log.Fold([](const ChangeCellLog::Cell&) {});
  } catch (const DatabaseError& e) {
    failed = true;
    EXPECT_NE(std::string(e.what()).find("cannot write"), std::string::npos) << e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(failed) << "the failed spill went unreported";
  EXPECT_FALSE(fs::exists(path));
}

TEST(CellValueTest, EqualOnlyInKindAndValue) {
  using K = CellValue::Kind;
  const struct {
    CellValue a, b;
    bool equal;
  } cases[] = {
      {{}, {}, true},
      {{K::Integer, 5, 0, {}}, {K::Real, 0, 5.0, {}}, false},
      {{K::Integer, 5, 0, {}}, {K::Integer, 5, 0, {}}, true},
      {{K::Real, 0, 0.1, {}}, {K::Real, 0, 0.1, {}}, true},
      {{K::Text, 0, 0, "ab"}, {K::Blob, 0, 0, "ab"}, false},
      {{K::Text, 0, 0, "ab"}, {K::Text, 0, 0, "ab "}, false},
      {{K::Text, 0, 0, ""}, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << static_cast<int>(c.a.kind) << " " << static_cast<int>(c.b.kind);
}

}  // namespace
}  // namespace quorvane::db
