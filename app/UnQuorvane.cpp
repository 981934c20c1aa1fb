// The window's construction and the run sequence. The pass bodies are in passes/.
#include "app/UnQuorvane.h"

#include <chrono>
#include <exception>

#include "app/Datasets.h"
#include "app/Preflight.h"
#include "app/RedoableWalk.h"
#include "app/RunMarker.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/GuardedUnit.h"
#include "db/StoredScripts.h"
#include "db/sql/ScriptEngine.h"

namespace quorvane {
namespace {

// The filter that hides outsourced and stock lines of the bills of lading from the
// order pass; a null flag counts as not set.
constexpr const char* kShipmentLineFilter =
    "((outsourced<>true) or (outsourced=null)) and ((forstock<>True) or (forstock=null))";

constexpr const char* kOrdersPass = "orders";
constexpr const char* kCustomersPass = "customers";
constexpr const char* kRawPass = "raw materials";

// Text column COLUMN of the first System row, read afresh; "" when the table is not
// open, empty, or the column is null.
std::string SystemText(db::Table& sys, const char* column) {
  if (!sys.Active()) return {};
  sys.First();
  if (sys.Eof()) return {};
  return sys.FieldByName(column).AsString();
}

// Inside a catch block: rethrows the error in flight when it is not one record's: a
// Fatal() one, or a post sent ahead that failed (the walk does its group again).
void RethrowIfFatal() {
  try {
    throw;
  } catch (const db::DatabaseError& e) {
    if (e.Fatal() || e.SentAheadLost()) throw;
  } catch (...) {
  }
}

std::string Reason(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

// What a pre-pass script counts for in the order pass's progress: a twentieth of the
// walk over ORDERS, about what each takes.
std::int64_t PrePassScriptUnits(std::int64_t orders) { return std::max<std::int64_t>(1, orders / 20); }

namespace {

// Measures a pass into its stats (its time and the round trips it made to a database
// server), also when an error ends the pass early, so that the summary of a stopped run
// shows how long the failing pass ran. The stats are looked up by name at the end: the
// passes may add entries to the report meanwhile, which moves them.
class PassTimer {
 public:
  PassTimer(RunReport& report, std::string pass, db::Connection& connection)
      : report_(report),
        pass_(std::move(pass)),
        connection_(connection),
        start_(std::chrono::steady_clock::now()),
        roundTripsAtStart_(RoundTrips()) {
    report_.Pass(pass_);
  }
  ~PassTimer() {
    PassStats& stats = report_.Pass(pass_);
    stats.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    stats.roundTrips += RoundTrips() - roundTripsAtStart_;
  }
  PassTimer(const PassTimer&) = delete;
  PassTimer& operator=(const PassTimer&) = delete;

 private:
  std::int64_t RoundTrips() { return connection_.IsConnected() ? connection_.Database().RoundTrips() : 0; }

  RunReport& report_;
  std::string pass_;
  db::Connection& connection_;
  std::chrono::steady_clock::time_point start_;
  std::int64_t roundTripsAtStart_;
};

}  // namespace

TFrmQuorvane::TFrmQuorvane(RunEnvironment env)
    : RuzuConnection("RuzuConnection"),
      TblSys(RuzuConnection, DatasetDefinition("TblSys")),
      TblOrder(RuzuConnection, DatasetDefinition("TblOrder")),
      bltran(RuzuConnection, DatasetDefinition("bltran")),
      blhead(RuzuConnection, DatasetDefinition("blhead")),
      TblCustomer(RuzuConnection, DatasetDefinition("TblCustomer")),
      BolTran(RuzuConnection, DatasetDefinition("BolTran")),
      tblproduct2(RuzuConnection, DatasetDefinition("tblproduct2")),
      tblordfinish2(RuzuConnection, DatasetDefinition("tblordfinish2")),
      TblInHead(RuzuConnection, DatasetDefinition("TblInHead")),
      tblintran(RuzuConnection, DatasetDefinition("tblintran")),
      TblOrdFinish(RuzuConnection, DatasetDefinition("TblOrdFinish")),
      TblOrderRolls(RuzuConnection, DatasetDefinition("TblOrderRolls")),
      TblOrdLam(RuzuConnection, DatasetDefinition("TblOrdLam")),
      TblOrderExt(RuzuConnection, DatasetDefinition("TblOrderExt")),
      TblRaw(RuzuConnection, DatasetDefinition("TblRaw")),
      TblSysOptions(RuzuConnection, DatasetDefinition("TblSysOptions")),
      QryUpdateStock2(RuzuConnection, "QryUpdateStock2"),
      QryUpdateSched(RuzuConnection, "QryUpdateSched"),
      DbQuery(RuzuConnection, "DbQuery"),
      QueryDB(RuzuConnection, "QueryDB"),
      QryUpdOpenOrd(RuzuConnection, "QryUpdOpenOrd"),
      QryUpdOpenOrdVrn(RuzuConnection, "QryUpdOpenOrdVrn"),
      QryUpdOpenStock(RuzuConnection, "QryUpdOpenStock"),
      QryClosePoOver90(RuzuConnection, "QryClosePoOver90"),
      QryGetValue(RuzuConnection, "QryGetValue"),
      QryGetValuePlant(RuzuConnection, "QryGetValuePlant"),
      QueryNeedOrderP(RuzuConnection, "QueryNeedOrderP"),
      QueryNeedOrder(RuzuConnection, "QueryNeedOrder"),
      env_(std::move(env)) {
  // Master links: the order's details follow the order, the bill header follows the
  // current bill line. TblInHead, TblOrdFinish and BolTran have no master source.
  for (db::Table* detail : {&bltran, &tblproduct2, &tblordfinish2, &tblintran, &TblOrderRolls, &TblOrdLam, &TblOrderExt})
    detail->SetMasterSource(&TblOrder);
  blhead.SetMasterSource(&bltran);
  // Each order looks up its customer: one read asks for the customers of the orders
  // the walk has read ahead too.
  TblCustomer.SetFindAheadSource(&TblOrder, "Code");

  // Stored scripts; a component without one starts empty and gets its text at run time.
  for (db::Query* q : {&QryUpdateStock2, &QryUpdateSched, &DbQuery, &QueryDB, &QryUpdOpenOrd, &QryUpdOpenOrdVrn,
                       &QryUpdOpenStock, &QryClosePoOver90, &QryGetValue, &QryGetValuePlant, &QueryNeedOrderP,
                       &QueryNeedOrder})
    if (auto text = db::StoredScript(q->Component())) q->SetText(*text);

  // Result fields the passes read as currency. QryUpdOpenOrd's is a float shown as
  // currency (it also binds to a money result); the other two take money only.
  QryUpdOpenOrd.DeclareField("OpenOrd", db::ColumnKind::Float);
  QryUpdOpenOrdVrn.DeclareField("OpenOrd", db::ColumnKind::Money, /*strictMoney=*/true);
  QryUpdOpenStock.DeclareField("OpenOrd", db::ColumnKind::Money, /*strictMoney=*/true);
  openOrdersAhead_.DeclareFieldsLike(QryUpdOpenOrd);
  stockOrdersAhead_.DeclareFieldsLike(QryUpdOpenStock);

  RuzuConnection.SetStatementListener([this] {
    progress.StatementDone();
    env_.view->ShowRun(progress);
  });
  RuzuConnection.SetCommitListener([this] {
    committed_ = true;
    storedUpTo_ = position_;
    if (env_.report) passesAtCommit_ = env_.report->Passes();
  });
}

bool TFrmQuorvane::StopRequested() const { return env_.stop && env_.stop->Requested(); }

void TFrmQuorvane::StopIfRequested() {
  if (StopRequested()) throw RunStopRequested(env_.stop->Cause());
}

void TFrmQuorvane::CountOnlyStoredWork() {
  for (const PassStats& now : env_.report->Passes()) {
    std::int64_t stored = 0;
    for (const PassStats& then : passesAtCommit_)
      if (then.name == now.name) stored = then.done;
    env_.report->Pass(now.name).done = std::min(now.done, stored);
  }
}

TFrmQuorvane::~TFrmQuorvane() = default;

void TFrmQuorvane::FormActivate() {
  // The run button has the focus and is clicked from code: showing the window is
  // enough to start the run.
  BtnRunIntNewClick();
}

void TFrmQuorvane::BtnRunIntNewClick() {
  // A click or activation that arrives while the run processes messages would start a
  // nested run on the same components; it is ignored.
  if (running_) return;
  running_ = true;
  struct RunningFlag {
    bool& flag;
    ~RunningFlag() { flag = false; }
  } runningFlag{running_};
  closed_ = false;
  committed_ = false;
  passesAtCommit_.clear();
  progress.Reset();

  // Nothing is written, not even the switch to write-ahead logging, before the
  // database is known to have all the run needs.
  position_ = RunPosition{"", "check the database", ""};
  if (!RuzuConnection.IsConnected()) CheckDatabaseBeforeRun(env_.database);

  position_ = RunPosition{"", "connect", ""};
  RuzuConnection.SetDatabase(env_.database);
  RuzuConnection.Connect();
  // Before the first write: the check reads the values the run will read.
  const std::unique_ptr<db::BackgroundValueCheck> valueCheck = StartValueCheck(env_.database);
  RunMarker marker(env_.copiedFrom.value_or(env_.database));
  env_.report->previousRunIncomplete = env_.copiedFrom ? marker.Read() : marker.Begin();

  for (db::Table* t : {&TblSys, &TblOrder, &bltran, &blhead, &TblCustomer, &BolTran, &tblproduct2, &tblordfinish2,
                       &TblInHead, &tblintran, &TblOrdFinish, &TblOrderRolls, &TblOrdLam, &TblOrderExt}) {
    position_.step = "open " + t->Definition().component;
    t->Open();
  }
  position_.step.clear();

  bar.SetPosition(0);
  WalkOrders();

  {
    StopIfRequested();
    position_ = RunPosition{kCustomersPass, "", ""};
    env_.view->PassStarted(kCustomersPass);
    {
      PassTimer timer(*env_.report, kCustomersPass, RuzuConnection);
      CustIntNew();
    }
    env_.report->Pass(kCustomersPass).done =
        std::max<std::int64_t>(0, CountForStats(TblCustomer) - env_.report->FailedRecordCount(kCustomersPass));
  }
  {
    StopIfRequested();
    position_ = RunPosition{kRawPass, "", ""};
    env_.view->PassStarted(kRawPass);
    {
      PassTimer timer(*env_.report, kRawPass, RuzuConnection);
      RawIntNew();
    }
    env_.report->Pass(kRawPass).done =
        std::max<std::int64_t>(0, CountForStats(TblRaw) - env_.report->FailedRecordCount(kRawPass));
  }

  position_ = RunPosition{"", "check values", ""};
  env_.report->invalidValues = valueCheck->Result();

  position_ = RunPosition{"", "disconnect", ""};
  env_.report->tryFailures = RuzuConnection.Engine().TryFailureCount();
  env_.report->roundTrips = RuzuConnection.Database().RoundTrips();
  RuzuConnection.Disconnect();
  if (!env_.copiedFrom) marker.Completed();
  progress.Finish();
  ProcessMessages();
  position_ = RunPosition{};
  closed_ = true;
}

void TFrmQuorvane::WalkOrders() {
  position_ = RunPosition{kOrdersPass, "", ""};
  env_.view->PassStarted(kOrdersPass);
  PassTimer timer(*env_.report, kOrdersPass, RuzuConnection);
  // Each pre-pass script counts as a twentieth of the walk, about what it takes.
  const std::int64_t orders = TblOrder.RecordCount();
  progress.BeginPass(0, kOrdersPass, 2 * PrePassScriptUnits(orders) + orders);

  RunPrePassScripts();

  EnterStep("order walk");
  bar.SetMax(TblOrder.RecordCount());
  bltran.SetFilter(kShipmentLineFilter);
  bltran.SetFiltered(true);

  // Each order's reads and writes run in a guarded unit: the walk's groups may read
  // from one snapshot (on a server), so that the details read for the next orders
  // serve them, and a conflict with another program's write retries the order. On a
  // server an order's row is also posted without waiting for the answer, and a group
  // whose post failed is done again (RedoableWalk.h).
  RedoableWalk walk{.connection = RuzuConnection,
                    .table = TblOrder,
                    .report = *env_.report,
                    .pass = kOrdersPass,
                    .doRecord = [this](bool firstTime) { WalkOneOrder(firstTime); },
                    .afterRecord =
                        [this] {
                          progress.Done();
                          ProcessMessages();
                        },
                    .stopRequested = [this] { return StopRequested(); }};
  walk.Run();
  position_.record.clear();
}

void TFrmQuorvane::WalkOneOrder(bool firstTime) {
  position_.record = "order " + TblOrder.FieldByName("Order").AsString();
  StopIfRequested();
  if (!OrderSelected()) {
    ++env_.report->Pass(kOrdersPass).skipped;
    return;
  }
  // The guard: whatever goes wrong with one order ends the work on that order only.
  // What was set before the error stays in the row and is saved by the move to the
  // next order; an order that could not be put into editing is left as it was, and
  // so is one whose row could not be written (another program holds it longer than
  // the lock wait): the move on would wait for the same lock outside the guard. A
  // conflict with another session (deadlock) runs the order again from the row as
  // stored.
  postingOrder_ = false;
  try {
    if (firstTime) bar.StepBy(1);
    db::RunGuarded(
        RuzuConnection,
        [&] {
          TblOrder.Edit();
          ProcessCurrentOrder();
        },
        [&] { TblOrder.Cancel(); });
    ++env_.report->Pass(kOrdersPass).done;
  } catch (...) {
    // An error after which the database may have undone work is not one order's:
    // it ends the run (or, for a post sent ahead that failed, the walk does the
    // group again: CheckWorkIntact throws it on).
    RethrowIfFatal();
    RuzuConnection.CheckWorkIntact();
    if (postingOrder_) TblOrder.Cancel();
    env_.report->Fail(kOrdersPass, position_.record, Reason(std::current_exception()));
  }
}

std::int64_t TFrmQuorvane::CountForStats(db::Table& table) {
  // The count only feeds the summary: a table the pass left closed, or one that cannot
  // be counted, counts nothing rather than stopping a run that has done its work.
  if (!table.Active()) return 0;
  try {
    db::GuardedUnit guard(RuzuConnection);
    const std::int64_t n = table.RecordCount();
    guard.Completed();
    return n;
  } catch (const db::DatabaseError& e) {
    if (e.Fatal()) throw;
    return 0;
  }
}

std::string TFrmQuorvane::InstallationId() { return SystemText(TblSys, "Serial"); }

std::string TFrmQuorvane::CompanyCode() { return SystemText(TblSys, "Company"); }

bool TFrmQuorvane::IsSite(SiteProfile p) { return env_.sites.Is(p, InstallationId()); }

bool TFrmQuorvane::IsFamilyA() { return env_.sites.IsFamilyA(InstallationId()); }

bool TFrmQuorvane::BeginsWithSiteA1() { return env_.sites.BeginsWithSiteA1(InstallationId()); }

void TFrmQuorvane::EnterStep(std::string step) {
  position_.step = std::move(step);
  env_.view->StepStarted(position_.step);
}

void TFrmQuorvane::ListUncomputedFigures(const db::Query& query) {
  for (const std::string& message : query.UncomputedFigures()) {
    const std::string where = position_.record.empty() ? query.Component() : position_.record + " (" + query.Component() + ")";
    env_.report->Fail(position_.pass, where, message);
  }
}

void TFrmQuorvane::ProcessMessages() {
  env_.view->Show(bar.Position(), bar.Max());
  env_.view->ShowRun(progress);
}

}  // namespace quorvane
