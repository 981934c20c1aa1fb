// TFrmQuorvane: the main window and the integrity run.
//
// The window owns every component for the whole run: the connection RuzuConnection,
// the sixteen table datasets, the twelve query components and the progress bar. Its
// activation starts the run (FormActivate clicks BtnRunIntNew), and BtnRunIntNewClick
// is the run: connect, open the datasets, the pre-pass scripts, the order walk with
// its per-order guard, the customer pass (CustIntNew), the raw-material pass
// (RawIntNew), disconnect, close.
//
// Errors: an error under the per-order guard is counted and listed in the report and
// the walk goes on; any other error leaves BtnRunIntNewClick as a DatabaseError (or
// other exception) with the connection still open; main reports it.
// One run at a time: a second activation while a run is going does nothing.
//
// The passes are methods of this class; their bodies live in passes/orders,
// passes/customers and passes/raw.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/RunReport.h"
#include "app/SiteProfiles.h"
#include "app/StopRequest.h"
#include "app/ui/ProgressBar.h"
#include "app/ui/ProgressView.h"
#include "db/Connection.h"
#include "db/DatabaseUri.h"
#include "db/Date.h"
#include "db/Query.h"
#include "db/Table.h"
#include "passes/customers/CustomerFigureAhead.h"
#include "passes/orders/RollTotalsAhead.h"

namespace quorvane {

// What a run needs from outside: where the database is, which date is today, the
// site identifiers, where progress shows and where the report goes.
struct RunEnvironment {
  db::DatabaseUri database;  // the database "Ruzu" resolved to (a dry run: its copy)
  // A dry run: the site's database the copy was taken from. Its run marker is read for
  // the summary and never written; the copy has none.
  std::optional<db::DatabaseUri> copiedFrom;
  db::Date today;            // the date the run treats as today
  SiteIdentifiers sites;
  ui::ProgressView* view = nullptr;  // never null while a run is going
  RunReport* report = nullptr;       // never null while a run is going
  StopRequest* stop = nullptr;       // may be null: nobody can ask the run to stop
};

// Where the run is, for the error report of a stopped run.
struct RunPosition {
  std::string pass;     // "orders", "customers", "raw materials", or "" outside passes
  std::string step;     // the script or step: "QryUpdateSched", "aging statement"...
  std::string record;   // "order 10234", "customer 77", "raw material 7/3/POLY"
};

// What each pre-pass script counts for in the progress of an order pass over ORDERS.
std::int64_t PrePassScriptUnits(std::int64_t orders);

class TFrmQuorvane {
 public:
  explicit TFrmQuorvane(RunEnvironment env);
  ~TFrmQuorvane();

  // Events.
  void FormActivate();
  void BtnRunIntNewClick();
  void BtnRunIntClick() {}

  // The passes after the order walk.
  void CustIntNew();
  void RawIntNew();

  // Site-profile tests, reading System.Serial (and Company) afresh at every call.
  std::string InstallationId();
  std::string CompanyCode();
  bool IsSite(SiteProfile p);
  bool IsFamilyA();
  bool BeginsWithSiteA1();

  // Lets the view redraw the bar: the run's "process pending messages".
  void ProcessMessages();

  // The run enters STEP of its pass (a script, a set-based statement, a loop): the
  // position for the error report, and a line of the plain view. Not for the steps of
  // one order, which only set the position.
  void EnterStep(std::string step);

  // Lists, as failures of the current pass and record, the statements of QUERY's last
  // execution that a TRY block trapped because a figure came out infinite, not a
  // number or out of range: nothing was stored for them, but a figure was left
  // uncomputed.
  void ListUncomputedFigures(const db::Query& query);

  // The run's state, for the report.
  bool Closed() const { return closed_; }
  const RunPosition& Position() const { return position_; }
  // Where the run was at the last commit of its writes: everything up to there is
  // stored. Null when nothing was committed yet.
  const RunPosition* StoredUpTo() const { return committed_ ? &storedUpTo_ : nullptr; }
  // After the database undid the work since the last commit: counts as done only
  // what was done by then, so that nothing undone passes for done.
  void CountOnlyStoredWork();
  RunEnvironment& Environment() { return env_; }

  // --- components -------------------------------------------------------------
  db::Connection RuzuConnection;

  db::Table TblSys;
  db::Table TblOrder;
  db::Table bltran;
  db::Table blhead;
  db::Table TblCustomer;
  db::Table BolTran;
  db::Table tblproduct2;
  db::Table tblordfinish2;
  db::Table TblInHead;
  db::Table tblintran;
  db::Table TblOrdFinish;
  db::Table TblOrderRolls;
  db::Table TblOrdLam;
  db::Table TblOrderExt;
  db::Table TblRaw;
  db::Table TblSysOptions;

  db::Query QryUpdateStock2;
  db::Query QryUpdateSched;
  db::Query DbQuery;
  db::Query QueryDB;
  db::Query QryUpdOpenOrd;
  db::Query QryUpdOpenOrdVrn;
  db::Query QryUpdOpenStock;
  db::Query QryClosePoOver90;
  db::Query QryGetValue;
  db::Query QryGetValuePlant;
  db::Query QueryNeedOrderP;
  db::Query QueryNeedOrder;

  ui::ProgressBar bar;
  // The whole run's progress for the terminal and plain views (the bar above keeps the
  // window's moves).
  ui::RunProgress progress;

 private:
  // --- order pass (passes/orders) ---------------------------------------------
  // Runs QryUpdateStock2 then QryUpdateSched.
  void RunPrePassScripts();
  // The order-selection rule for TblOrder's current row.
  bool OrderSelected();
  // The current order under the per-order guard (or counted skipped); FIRST_TIME: not
  // done again after a rollback, so the bar moves on.
  void WalkOneOrder(bool firstTime);
  // The per-order steps, inside the guard, after Edit and the bar step; saves the row.
  void ProcessCurrentOrder();
  // Runs the roll query of TYPE for the current order and sets Totproduct from it by
  // the unit rule; with ONLYWITHIMPRESSIONS, only when the rolls carry impressions.
  void CountRolls(std::string_view type, bool onlyWithImpressions);

  // --- customer pass (passes/customers) ---------------------------------------
  // Runs one statement text through QueryDB (prepared first when PREPARE), then steps
  // the bar and processes messages. STEP names it for the error report.
  void RunCustomerStatement(const char* step, const std::string& text, bool prepare);
  // The customer loop: OpenOrders and StockOrders of every customer in Code order.
  void StoreCustomerOrderValues();
  // A customer's figure that could not be computed, for the report.
  struct CustomerFigureFailure {
    std::string record, reason, group;
  };
  // The current customer of the customer loop, under its guard.
  void StoreCustomerOfWalk();
  // OpenOrders and StockOrders of the current customer CODE; the figures that could not
  // be computed are added to FAILURES.
  void StoreCurrentCustomerFigures(std::int64_t code, std::vector<CustomerFigureFailure>& failures);
  // Opens QUERY for the current customer; a failure keeps the customer's previous
  // figure, is added to FAILURES and returns false.
  bool OpenCustomerFigureGuarded(db::Query& query, std::int64_t code, const char* column,
                                 std::vector<CustomerFigureFailure>& failures);
  // Writes the query's OpenOrd (null reads 0) to COLUMN of the current customer.
  void PostCustomerFigure(db::Query& query, const char* column);
  // Writes the figures given (OpenOrders, StockOrders) to the current customer in one
  // save; nothing when neither is.
  void PostCustomerValues(std::optional<db::Currency> openOrders, std::optional<db::Currency> stockOrders);

  // --- raw-material pass (passes/raw) -----------------------------------------
  // Closes QUERY, runs its script and closes it again, with the run's position on it.
  void RunRawScript(db::Query& query);
  // The distinct descriptions of the active raw materials (Inactive not true), read as
  // text, in ascending order; empty descriptions are left out.
  std::vector<std::string> ActiveRawDescriptions();
  // Runs the purchase-need script for the raw material DESCRIPTION.
  void RunNeedScript(const std::string& description);

  // Throws RunStopRequested when someone asked the run to stop: called between records.
  void StopIfRequested();
  // Whether someone asked the run to stop.
  bool StopRequested() const;

  RunEnvironment env_;
  RunPosition position_;
  // True while the order walk writes the current order's row: a write that fails (a
  // row another program holds past the lock wait) is cancelled, not tried again by
  // the move to the next order.
  bool postingOrder_ = false;
  // The roll totals of the walk's next orders, read together (CountRolls).
  RollTotalsAhead rollTotalsAhead_{RuzuConnection};
  // The figures of the customer loop's next customers, read together on a server:
  // the stored open-order script's and the stock-value script's.
  CustomerFigureAhead openOrdersAhead_{RuzuConnection, "QryUpdOpenOrd ahead", "OpenOrd"};
  CustomerFigureAhead stockOrdersAhead_{RuzuConnection, "QryUpdOpenStock ahead", "OpenOrd"};
  bool running_ = false;
  bool closed_ = false;
  // Taken at every commit (see StoredUpTo and CountOnlyStoredWork).
  bool committed_ = false;
  RunPosition storedUpTo_;
  std::vector<PassStats> passesAtCommit_;

  // --- run sequence (app/UnQuorvane.cpp) --------------------------------------
  // The order pass: pre-pass scripts, then the walk over TblOrder with its guard.
  void WalkOrders();
  // TABLE's record count for the summary; 0 when the table is not open.
  std::int64_t CountForStats(db::Table& table);
};

}  // namespace quorvane
