// Failed records grouped by reason: counts, the bounded list and the totals line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FailureGroups.h"
#include "app/Summary.h"

namespace quorvane {
namespace {

// One failed record, as given to RunReport::Fail. A non-empty group replaces the reason as the key
// the record is grouped under.
struct Failure {
  const char* pass;
  std::string record;
  const char* reason;
  const char* group;  // "" for the reason itself
};

// The three passes are registered before any failure. In the cases below, the totals list counts
// in this pass order ("1 order, 2 customers") even when a customer failed first.
RunReport ReportOf(const std::vector<Failure>& failures) {
  RunReport report;
  for (const char* pass : {"orders", "customers", "raw materials"}) report.Pass(pass);
  for (const Failure& f : failures) report.Fail(f.pass, f.record, f.reason, f.group);
  return report;
}

// A group is keyed by pass and by reason, or by group when one is given. Groups come in the order
// of their first failure. In the totals, a record that failed twice in one pass counts once, and a
// report with no failures gives an empty line.
TEST(FailureGroups, GroupsByPassAndReasonInTheOrderTheyFirstFailed) {
  struct Case {
    const char* name;
    std::vector<Failure> failures;
    // "pass|reason" is built the same way as in the check in the loop. The number is how many
    // records the group holds.
    std::vector<std::pair<std::string, size_t>> groups;  // "pass|reason", record count
    const char* totals;
  };
  // The two customer reasons differ in the order they name. They end up in one group only because
  // both pass this text as the group.
  const char* kStock = "value of stock orders not computed: Rolls order with BagRoll empty and AmtPerCart 0";
  const Case cases[] = {
      {"nothing failed", {}, {}, ""},
      {"one order",
       {{"orders", "order 7", "Feet order with Across empty", ""}},
       {{"orders|Feet order with Across empty", 1}},
       "1 record failed: 1 order"},
      {"empty and 0 are different reasons",
       {{"orders", "order 7", "Feet order with Across empty", ""},
        {"orders", "order 8", "Feet order with Across 0", ""},
        {"orders", "order 9", "Feet order with Across empty", ""}},
       {{"orders|Feet order with Across empty", 2}, {"orders|Feet order with Across 0", 1}},
       "3 records failed: 3 orders"},
      {"customers group by their diagnosis, not by the order named",
       {{"customers", "customer 5 (StockOrders)", "order 100: Rolls order with BagRoll empty and AmtPerCart 0", kStock},
        {"orders", "order 3", "Feet order with Across 0", ""},
        {"customers", "customer 6 (StockOrders)", "order 200: Rolls order with BagRoll empty and AmtPerCart 0", kStock}},
       {{std::string("customers|") + kStock, 2}, {"orders|Feet order with Across 0", 1}},
       "3 records failed: 1 order, 2 customers"},
      {"the same reason in two passes is two groups",
       {{"orders", "order 1", "disk I/O", ""}, {"raw materials", "raw material FILM", "disk I/O", ""}},
       {{"orders|disk I/O", 1}, {"raw materials|disk I/O", 1}},
       "2 records failed: 1 order, 1 raw material"},
      {"a customer with two failed figures counts once in the totals",
       {{"customers", "customer 5 (OpenOrders)", "no result set", ""},
        {"customers", "customer 5 (StockOrders)", "no result set", ""}},
       {{"customers|no result set", 2}},
       "1 record failed: 1 customer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunReport report = ReportOf(c.failures);
    const auto groups = GroupFailures(report);
    ASSERT_EQ(groups.size(), c.groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      // When a group was given, the group's reason field holds that group text.
      EXPECT_EQ(groups[i].pass + "|" + groups[i].reason, c.groups[i].first);
      EXPECT_EQ(groups[i].records.size(), c.groups[i].second);
    }
    EXPECT_EQ(FailureTotalsLine(report), c.totals);
  }
}

// Five failures with one reason and one with another. The bounded listing shows three records of a
// group and sums up the rest, so 5 records give orders 1–3 and "... and 2 more".
TEST(FailureGroups, ListsTheFirstFewPerReasonUnlessAllAreAsked) {
  std::vector<Failure> failures;
  for (int i = 1; i <= 5; ++i) failures.push_back({"orders", "order " + std::to_string(i), "Feet order with Across 0", ""});
  failures.push_back({"orders", "order 99", "Feet order with Across empty", ""});
  const RunReport report = ReportOf(failures);

  // With false, the listing is bounded.
  const std::string bounded = FormatFailureGroups(report, false);
  EXPECT_NE(bounded.find("  5 orders: Feet order with Across 0\n"), std::string::npos) << bounded;
  EXPECT_NE(bounded.find("order 3: Feet order with Across 0\n"), std::string::npos) << bounded;
  EXPECT_EQ(bounded.find("order 4:"), std::string::npos) << bounded;
  EXPECT_NE(bounded.find("... and 2 more\n"), std::string::npos) << bounded;
  // A small group is listed whole, after the larger one that failed first.
  EXPECT_NE(bounded.find("  1 order: Feet order with Across empty\n      order 99: Feet order with Across empty\n"),
            std::string::npos)
      << bounded;

  // With true, every record is listed and no "more" line appears.
  const std::string all = FormatFailureGroups(report, true);
  EXPECT_NE(all.find("order 5: Feet order with Across 0\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("more"), std::string::npos) << all;

  // The summary ends the list with the totals; the JSON report keeps every record.
  RunInfo info{"sqlite:x.db", "2025-03-10", ""};
  EXPECT_NE(FormatSummary(info, report, std::nullopt).find("6 records failed: 6 orders\n"), std::string::npos);
  // Every failure stays in the JSON whatever the bound. Order 99 was given an empty group, so its
  // group field is its reason.
  const auto json = ReportJson(info, report, kExitSomeFailed, std::nullopt);
  ASSERT_EQ(json["failures"].size(), 6u);
  EXPECT_EQ(json["failures"][5]["group"], "Feet order with Across empty");
}

}  // namespace
}  // namespace quorvane
