// TestWindow: the real window over a fixture's database, with a silent view and a
// report of its own, as the pass tests run it.
//
//   TestWindow w(db);                 // today 2024-03-14, compiled-in site identifiers
//   w.Run();                          // the whole run; its exceptions pass through
//   w.report.Failures(); w.frm.Position(); w.frm.bar.Position();
#pragma once

#include <utility>

#include "app/RunReport.h"
#include "app/SiteProfiles.h"
#include "app/UnQuorvane.h"
#include "app/ui/NoneView.h"
#include "db/DatabaseFactory.h"
#include "db/Date.h"
#include "tests/support/Fixture.h"

namespace quorvane::testing {

inline db::Date DefaultTestToday() { return db::Date::FromYmd(2024, 3, 14); }

class TestWindow {
 public:
  explicit TestWindow(const Fixture& db, db::Date today = DefaultTestToday(), SiteIdentifiers sites = {})
      : TestWindow(db.Uri(), today, std::move(sites)) {}
  // Over DATABASE, a database of its own (a generated sample).
  TestWindow(const db::DatabaseUri& database, db::Date today, SiteIdentifiers sites = {})
      : frm(Environment(database, today, std::move(sites), &view, &report)) {}

  void Run() { frm.BtnRunIntNewClick(); }

  ui::NoneView view;  // declared before frm, which keeps pointers to both
  RunReport report;
  TFrmQuorvane frm;

 private:
  static RunEnvironment Environment(const db::DatabaseUri& database, db::Date today, SiteIdentifiers sites,
                                    ui::ProgressView* view, RunReport* report) {
    RunEnvironment env;
    env.database = database;
    env.today = today;
    env.sites = std::move(sites);
    env.view = view;
    env.report = report;
    return env;
  }
};

}  // namespace quorvane::testing
