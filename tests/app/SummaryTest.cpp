// The summary, the error report of a stopped run and the JSON report.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/Summary.h"
#include "db/DatabaseError.h"

namespace quorvane {
namespace {

// Repeated Pass("orders") calls set fields on one entry, since the JSON test later finds skipped =
// 1 on the first pass; the report holds one failed order and five try failures.
RunReport SampleReport() {
  RunReport report;
  report.Pass("orders").done = 3;
  report.Pass("orders").skipped = 1;
  report.Fail("orders", "order 17", "division by zero");
  report.Pass("customers").done = 2;
  report.tryFailures = 5;
  return report;
}

// The summary gives the database, the date, a line per pass, the failures grouped by reason with a
// count per group, and a result line. One failed record turns the completed exit code into
// kExitSomeFailed, while an empty report gives kExitCompleted.
TEST(Summary, ListsPassesAndFailedRecordsAndTheExitCodeFollows) {
  const RunReport report = SampleReport();
  const RunInfo info{"sqlite:/srv/ruzu.db", "2024-03-14", ""};
  const std::string text = FormatSummary(info, report, std::nullopt);
  for (const char* expected : {"Database: sqlite:/srv/ruzu.db\n", "Today:    2024-03-14\n", "orders ", "customers ",
                               "Failed records by reason", "  1 order: division by zero\n      order 17: division by zero\n",
                               "1 record failed: 1 order\n",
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
  // A DatabaseError carries statement number 59 and its text, which is printed indented; a
  // runtime_error has neither, so the statement and text lines are left out. Both reports still
  // say the earlier work stays stored.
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

// The JSON shows kExitSomeFailed as exit code 3 and has no error key when no stop is given.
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

  // With a stop the status becomes "stopped" and the error object takes the statement number from
  // the exception and the record from the position.
  const StoppedRun stop = DescribeStop(std::make_exception_ptr(db::DatabaseError("bad", 1, "SELECT 1", 2)),
                                       RunPosition{"customers", "aging statement", "customer 4"});
  const auto stopped = ReportJson(info, report, kExitStopped, stop);
  EXPECT_EQ(stopped["status"], "stopped");
  EXPECT_EQ(stopped["error"]["statementNumber"], 2);
  EXPECT_EQ(stopped["error"]["record"], "customer 4");
}


// Values not of their kind, a run that follows an incomplete one, and the ways a run
// can stop without completing: each is said in the summary and the JSON report.
TEST(Summary, SaysWhatTheRunFoundAndHowItEnded) {
  const RunInfo info{"sqlite:/srv/ruzu.db", "2024-03-14"};
  RunReport report;
  report.Pass("orders").done = 3;
  // Three values are counted but only two are listed, so the summary prints the two and "... and 1
  // more".
  report.invalidValues.count = 3;
  report.invalidValues.listed = {{"InHead", db::RowId(7), "Date", "'2024-02-30'"}, {"Order", db::RowId(9), "Due", "''"}};
  // The summary quotes this text in its note, while the JSON keeps only true.
  report.previousRunIncomplete = "started 2024-03-13 22:00:00 by process 77";
  // Values that could not be read, with no failed record, are enough to make the completed exit
  // code kExitSomeFailed.
  EXPECT_EQ(CompletedExitCode(report), kExitSomeFailed);

  StoppedRun interrupted;
  interrupted.requested = StopCause::kInterrupted;
  interrupted.position = {"orders", "order walk", "order 12"};
  StoppedRun closed = interrupted;
  closed.requested = StopCause::kClosedByUser;
  // Work the database undid is reported with the position of the last commit, so the error report
  // can say what stayed stored.
  StoppedRun undone;
  undone.message = "the commit failed";
  undone.workUndone = true;
  undone.storedUpTo = RunPosition{"orders", "order walk", "order 10"};
  StoppedRun refused;
  refused.nothingWritten = true;
  struct Case {
    std::optional<StoppedRun> stop;
    const char* result;
    const char* status;
  };
  const Case cases[] = {
      {std::nullopt, "Result: completed; some values could not be read as their column's kind\n",
       "completed with failures"},
      {interrupted, "Result: interrupted before order 12; the work done before it is stored", "interrupted"},
      {closed, "Result: stopped by the user before order 12;", "stopped by the user"},
      {undone, "the database undid the work after the last commit", "stopped"},
      {refused, "nothing was written", "stopped"},
  };
  // The invalid values and the note appear in every case; only the result line and the status
  // depend on the stop. With no stop the run counts as completed with failures, a requested stop
  // names the record it came before, and any other stop is "stopped".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string text = FormatSummary(info, report, c.stop);
    for (const char* expected : {"Values not of their column's kind (3;", "  InHead row 7: Date = '2024-02-30'\n",
                                 "  Order row 9: Due = ''\n", "  ... and 1 more\n",
                                 "Note: the previous run on this database did not complete (started 2024-03-13",
                                 c.result})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The same exit code 3 is passed in every case, yet the status differs, so the status follows
    // the stop, not the code.
    const nlohmann::json j = ReportJson(info, report, 3, c.stop);
    EXPECT_EQ(j["status"], c.status);
    EXPECT_EQ(j["invalidValueCount"], 3);
    EXPECT_EQ(j["invalidValues"][0]["table"], "InHead");
    EXPECT_EQ(j["invalidValues"][0]["row"], 7);
    EXPECT_EQ(j["previousRunIncomplete"], true);
  }
  // The undone stop must name the commit position, and must not claim that nothing was rolled
  // back.
  const std::string undoneReport = FormatErrorReport(undone);
  EXPECT_NE(undoneReport.find("Stored: everything up to the last commit, made at the orders pass, order 10"),
            std::string::npos)
      << undoneReport;
  EXPECT_EQ(undoneReport.find("nothing was rolled back"), std::string::npos) << undoneReport;
}

}  // namespace
}  // namespace quorvane
