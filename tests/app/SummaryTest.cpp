// The summary, the error report of a stopped run and the JSON report.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/Summary.h"
#include "db/DatabaseError.h"

namespace quorvane {
namespace {

RunReport SampleReport() {
  RunReport report;
  report.Pass("orders").done = 3;
  report.Pass("orders").skipped = 1;
  report.Fail("orders", "order 17", "division by zero");
  report.Pass("customers").done = 2;
  report.tryFailures = 5;
  return report;
}

TEST(Summary, ListsPassesAndFailedRecordsAndTheExitCodeFollows) {
  const RunReport report = SampleReport();
  const RunInfo info{"sqlite:/srv/ruzu.db", "2024-03-14", ""};
  const std::string text = FormatSummary(info, report, std::nullopt);
  for (const char* expected : {"Database: sqlite:/srv/ruzu.db\n", "Today:    2024-03-14\n", "orders ", "customers ",
                               "Failed records (1):\n", "  orders: order 17: division by zero\n",
                               "Result: completed; some records could not be processed\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(CompletedExitCode(report), kExitSomeFailed);
  EXPECT_EQ(CompletedExitCode(RunReport{}), kExitCompleted);
}

TEST(Summary, ErrorReportSaysWhatAndWhere) {
  const RunPosition where{"raw materials", "QueryNeedOrderP", "raw material FILM"};
  struct Case {
    std::exception_ptr error;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {std::make_exception_ptr(db::DatabaseError("no such table: RawPlant", 1, "UPDATE RawPlant SET x = 0", 59)),
       {"error:     no such table: RawPlant", "pass:      raw materials", "step:      QueryNeedOrderP",
        "statement: 59", "record:    raw material FILM", "    UPDATE RawPlant SET x = 0", "stays stored"},
       {}},
      {std::make_exception_ptr(std::runtime_error("out of memory")),
       {"error:     out of memory", "pass:      raw materials", "stays stored"},
       {"statement:", "text:"}},
  };
  for (const Case& c : cases) {
    const StoppedRun stop = DescribeStop(c.error, where);
    const std::string text = FormatErrorReport(stop);
    for (const std::string& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
  }
}

TEST(Summary, JsonReportCarriesTheSameContent) {
  const RunReport report = SampleReport();
  const RunInfo info{"sqlite:/srv/ruzu.db", "2024-03-14", ""};
  const auto done = ReportJson(info, report, kExitSomeFailed, std::nullopt);
  EXPECT_EQ(done["exitCode"], 3);
  EXPECT_EQ(done["status"], "completed with failures");
  EXPECT_EQ(done["passes"][0]["skipped"], 1);
  EXPECT_EQ(done["failures"][0]["record"], "order 17");
  EXPECT_EQ(done["tryFailures"], 5);
  EXPECT_FALSE(done.contains("error"));

  const StoppedRun stop = DescribeStop(std::make_exception_ptr(db::DatabaseError("bad", 1, "SELECT 1", 2)),
                                       RunPosition{"customers", "aging statement", "customer 4"});
  const auto stopped = ReportJson(info, report, kExitStopped, stop);
  EXPECT_EQ(stopped["status"], "stopped");
  EXPECT_EQ(stopped["error"]["statementNumber"], 2);
  EXPECT_EQ(stopped["error"]["record"], "customer 4");
}

}  // namespace
}  // namespace quorvane
