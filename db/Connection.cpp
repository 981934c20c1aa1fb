#include "db/Connection.h"

#include <map>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/Catalog.h"
#include "db/ChangeRecorder.h"
#include "db/ChangeTracker.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/sql/ScriptEngine.h"
#include "db/sql/Translation.h"

namespace quorvane::db {

namespace {
// A killed run may lose at most this much recomputed work (design: one second).
constexpr std::chrono::milliseconds kDefaultCommitInterval{1000};
// After a periodic commit the write lock is left free for this part of the commit
// interval before the next group takes it. Another program waiting for the lock polls
// for it (SQLite's busy handler retries every 100 ms once it has waited a while); a
// group taken again at once after each commit would make it miss every chance and
// fail after its busy timeout. Measured with bench/ qv-writer-probe (5 s busy
// timeout) during runs on 20,000 orders: without the pause its longest wait was 5.0 s
// and a write failed; with it the longest wait stays near one interval. Only where one
// writer excludes all: where writers lock rows (a server), other programs never wait
// for our group as a whole, and the pause would only slow the run.
constexpr int kLockFreeFraction = 10;

// Table names as keys without regard to letter case, looked up without a copy: a
// dataset asks for its stamp on every record it serves from a kept read.
struct FoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    std::size_t h = 1469598103934665603ULL;
    for (char c : s) {
      const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
      h = (h ^ static_cast<unsigned char>(u)) * 1099511628211ULL;
    }
    return h;
  }
};
struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return NamesEqual(a, b); }
};
}  // namespace

struct Connection::Impl {
  DatabaseUri uri;
  std::unique_ptr<::quorvane::db::Database> db;
  std::unique_ptr<ChangeTracker> tracker;
  std::unique_ptr<Catalog> catalog;
  std::unique_ptr<sql::ScriptEngine> engine;
  std::chrono::milliseconds interval = kDefaultCommitInterval;
  std::chrono::steady_clock::time_point workStarted{};
  bool groupOpen = false;   // BeginWork opened a group that is not committed yet
  // Set by a periodic commit: the next group waits until the lock was free long
  // enough (see kLockFreeFraction).
  std::optional<std::chrono::steady_clock::time_point> lockFreeSince;
  std::int64_t lockFreePauses = 0;  // groups that began after such a pause
  bool workUndone = false;  // a group was rolled back by the database or not committed
  std::function<void()> onCommit;
  ChangeRecorder* changes = nullptr;
  std::function<void()> onStatement;  // after every script statement (progress)
  // Datasets in registration order; Disconnect closes them in that order.
  std::vector<std::pair<const void*, std::function<void()>>> datasets;

  // For ReadStamp: commits of other programs noticed (by the tracker), and script
  // statements that wrote, per table they wrote and for statements that name none.
  std::uint64_t otherPrograms = 0;
  std::unordered_map<std::string, std::uint64_t, FoldedHash, FoldedEqual> scriptWrites;
  std::uint64_t scriptWritesAnywhere = 0;

  bool snapshotGroups = false;  // SetSnapshotGroups
  bool postsAhead = false;      // SetPostsAhead
  std::uint64_t groupSerial = 0;  // groups begun
  bool groupBeganInUnit = false;  // the open group began with a guarded unit
  // The outermost unit open now took no savepoint (see SetPostsAhead), and the error
  // of one such unit that failed after it wrote: its group must be done again.
  bool lightUnit = false;
  std::optional<DatabaseError> unitLost;

  // The group is gone (undone or rolled back): no unit is open, nothing is counted.
  void ForgetGroup();

  // Guarded units open now; units of the open group that wrote (a server gives each
  // such savepoint a transaction id of its own, see kGuardsPerGroup); writes through
  // the connection so far, and their count when each open unit began.
  int guardDepth = 0;
  int guardsInGroup = 0;
  int recordsInGroup = 0;  // outermost units begun in the open group
  std::size_t unitsSentAhead = 0;  // begun since the last settle (BeginUnitSentAhead)
  std::uint64_t writes = 0;
  std::vector<std::uint64_t> writesAtUnitStart;
};

Connection::Connection(std::string component)
    : component_(std::move(component)), impl_(std::make_unique<Impl>()) {}

Connection::~Connection() {
  // Never throws: a failing commit here cannot be reported anywhere useful; the
  // datasets' pending edits are posted by Disconnect where possible.
  try {
    Disconnect();
  } catch (...) {
  }
}

void Connection::SetDatabase(DatabaseUri uri) { impl_->uri = std::move(uri); }
void Connection::SetDatabasePath(std::string path) { impl_->uri = SqliteUri(path); }
const std::string& Connection::DatabasePath() const { return impl_->uri.path; }

void Connection::Connect() {
  if (impl_->db) return;
  if (impl_->uri.scheme == DatabaseUri::Scheme::Sqlite && impl_->uri.path.empty())
    throw DatabaseError(component_ + ": no database path set");
  auto db = OpenDatabase(impl_->uri, OpenMode::Run);
  impl_->catalog = std::make_unique<Catalog>(*db);
  impl_->engine = std::make_unique<sql::ScriptEngine>(*db, *impl_->catalog, db->MakeEnginePrinter());
  impl_->engine->SetWriteHooks(
      [this](std::string_view table) {
        NoteScriptWrite(table);
        BeginWork();
      },
      [this] {
        MaybeCommit();
        if (impl_->onStatement) impl_->onStatement();
      });
  impl_->engine->SetGuardHooks([this] { BeginGuarded(); }, [this](bool failed) { EndGuarded(failed); });
  impl_->engine->SetSentUnitHooks([this] { return BeginUnitSentAhead(); },
                                  [this](std::optional<std::size_t> failed) { SettleUnitsSentAhead(failed); },
                                  [this] { ForgetUnitsSentAhead(); });
  impl_->engine->SetTryErrorCheck([this] { CheckWorkIntact(); });
  if (impl_->changes) impl_->changes->Attach(*db);
  impl_->tracker = db->MakeChangeTracker();
  impl_->db = std::move(db);
  impl_->workUndone = false;
}

void Connection::Disconnect() {
  if (!impl_->db) return;
  // Close every dataset first: a dataset still editing posts its changes, and every
  // prepared statement goes before the handle does.
  std::exception_ptr first;
  const auto datasets = impl_->datasets;
  for (const auto& [owner, close] : datasets) {
    try {
      close();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  try {
    CommitWork();
  } catch (...) {
    if (!first) first = std::current_exception();
  }
  if (impl_->changes) impl_->changes->Finish(*impl_->db);
  impl_->groupOpen = false;
  impl_->tracker.reset();
  impl_->engine.reset();
  impl_->catalog.reset();
  impl_->db.reset();
  if (first) std::rethrow_exception(first);
}

bool Connection::IsConnected() const { return impl_->db != nullptr; }

Database& Connection::Database() {
  if (!impl_->db) throw DatabaseError(component_ + ": not connected");
  return *impl_->db;
}

Catalog& Connection::GetCatalog() {
  if (!impl_->catalog) throw DatabaseError(component_ + ": not connected");
  return *impl_->catalog;
}

sql::ScriptEngine& Connection::Engine() {
  if (!impl_->engine) throw DatabaseError(component_ + ": not connected");
  return *impl_->engine;
}

void Connection::BeginWork() {
  if (!impl_->db) return;
  // A group the layer opened but the database has left: starting a new one would let the
  // work of the lost group pass for stored.
  if (impl_->groupOpen) {
    CheckWorkIntact();
    return;
  }
  if (!impl_->db->AutoCommit()) return;
  if (impl_->lockFreeSince) {
    const auto free = impl_->interval / kLockFreeFraction;
    const auto elapsed = std::chrono::steady_clock::now() - *impl_->lockFreeSince;
    if (elapsed < free) std::this_thread::sleep_for(free - elapsed);
    impl_->lockFreeSince.reset();
    ++impl_->lockFreePauses;
  }
  // Where one writer excludes all, the group takes the write lock now (SQLite's
  // IMMEDIATE), so it never fails half-way when another program starts writing
  // between our reads and our first write.
  const Dialect& dialect = impl_->db->GetDialect();
  impl_->db->Exec(impl_->snapshotGroups && !dialect.snapshotBeginWork.empty() ? dialect.snapshotBeginWork
                                                                              : dialect.beginWork);
  impl_->groupOpen = true;
  ++impl_->groupSerial;
  impl_->groupBeganInUnit = false;
  // Another program may have committed since this connection last looked.
  NoticeOtherPrograms();
  impl_->workStarted = std::chrono::steady_clock::now();
}

void Connection::NoticeOtherPrograms() { impl_->otherPrograms = impl_->tracker->OtherCommits(); }

void Connection::NoteScriptWrite(std::string_view table) {
  ++impl_->writes;
  if (table.empty()) {
    ++impl_->scriptWritesAnywhere;
    return;
  }
  auto it = impl_->scriptWrites.find(table);
  if (it == impl_->scriptWrites.end()) it = impl_->scriptWrites.emplace(std::string(table), 0).first;
  ++it->second;
}

Connection::ReadStamp Connection::StampFor(const std::string& table, bool temporary) {
  if (!impl_->db) throw DatabaseError(component_ + ": not connected");
  // Nobody else can commit while this connection holds the write transaction, where
  // one writer excludes all others.
  if (!InWork() || !impl_->db->GetDialect().oneWriterExcludesAll) NoticeOtherPrograms();
  const auto it = impl_->scriptWrites.find(std::string_view(table));
  const std::uint64_t scripts = impl_->scriptWritesAnywhere + (it == impl_->scriptWrites.end() ? 0 : it->second);
  return ReadStamp{impl_->otherPrograms, scripts, impl_->tracker->RowsWritten(table, temporary)};
}

bool Connection::KeptReadsCanHold() const { return impl_->tracker && impl_->tracker->KeptReadsCanHold(); }

void Connection::NoteRowsWritten(const std::string& table, bool temporary, std::int64_t rows) {
  ++impl_->writes;
  if (impl_->tracker) impl_->tracker->NoteRowsWritten(table, temporary, rows);
}

void Connection::SetSnapshotGroups(bool on) {
  if (impl_->snapshotGroups == on) return;
  // The open group keeps the isolation it began with; a backend whose groups need no
  // snapshot of their own keeps it open.
  if (impl_->db && !impl_->db->GetDialect().snapshotBeginWork.empty()) CommitWork();
  impl_->snapshotGroups = on;
}

void Connection::MaybeCommit() {
  if (!InWork() || impl_->guardDepth > 0) return;
  if (std::chrono::steady_clock::now() - impl_->workStarted < impl_->interval) return;
  CommitWork();
  if (impl_->db->GetDialect().oneWriterExcludesAll) impl_->lockFreeSince = std::chrono::steady_clock::now();
}

void Connection::CommitWork() {
  if (impl_->groupOpen) CheckWorkIntact();
  if (!InWork()) return;
  try {
    impl_->db->Exec("COMMIT");
  } catch (const DatabaseError& e) {
    // Not sent: the walk rolls the group back and does it again.
    if (e.SentAheadLost()) throw;
    // Whatever the database did with the transaction, its work is not stored: end it so no
    // lock is held, and say so.
    if (!impl_->db->AutoCommit()) {
      try {
        impl_->db->Exec("ROLLBACK");
      } catch (const DatabaseError&) {
      }
    }
    GroupUndone(std::string("the commit failed: ") + e.what());
  }
  impl_->groupOpen = false;
  impl_->guardsInGroup = 0;
  impl_->recordsInGroup = 0;
  impl_->unitsSentAhead = 0;
  if (impl_->onCommit) impl_->onCommit();
}

void Connection::CommitBeforeError() {
  // Inside a guarded unit the guard decides: its savepoint keeps the work before it.
  if (impl_->guardDepth > 0) return;
  const std::exception_ptr inFlight = std::current_exception();
  try {
    CommitWork();
  } catch (const DatabaseError& undone) {
    if (undone.SentAheadLost()) throw;
    std::string message = undone.what();
    int code = undone.Code();
    std::string statement;
    int number = 0;
    try {
      if (inFlight) std::rethrow_exception(inFlight);
    } catch (const DatabaseError& e) {
      message += std::string(" (after the error: ") + e.what() + ")";
      statement = e.Statement();
      number = e.StatementNumber();
    } catch (const std::exception& e) {
      message += std::string(" (after the error: ") + e.what() + ")";
    } catch (...) {
    }
    throw DatabaseError(message, code, statement, number).SetFatal();
  }
}

void Connection::CheckWorkIntact() {
  // A write sent ahead was lost, or a unit's work could not be undone alone: the walk
  // rolls the group back and does its records again, which no guard may take for one
  // record's error. The server's reason, where there is one, is the one told.
  if (impl_->db)
    if (const DatabaseError* lost = impl_->db->SentAheadError()) throw DatabaseError(*lost).SetSentAheadLost();
  if (impl_->unitLost) throw *impl_->unitLost;
  if (impl_->groupOpen && impl_->db && impl_->db->AutoCommit())
    GroupUndone("the database rolled back the grouped transaction by itself");
  if (impl_->db && impl_->db->TransactionFailed())
    GroupUndone("an error aborted the grouped transaction");
}

void Connection::Impl::ForgetGroup() {
  groupOpen = false;
  unitsSentAhead = 0;
  guardDepth = 0;
  writesAtUnitStart.clear();
  guardsInGroup = 0;
  recordsInGroup = 0;
  lightUnit = false;
  unitLost.reset();
}

void Connection::GroupUndone(const std::string& why) {
  impl_->ForgetGroup();
  impl_->workUndone = true;
  // More than one statement is undone: the change list reads every value again.
  if (impl_->changes) impl_->changes->NoteFailedStatement();
  // A transaction the backend keeps open only to be rolled back is ended, so that no
  // lock stays held.
  if (impl_->db && !impl_->db->AutoCommit()) {
    try {
      impl_->db->Exec("ROLLBACK");
    } catch (const DatabaseError&) {
    }
  }
  throw DatabaseError(why + "; the work since the last commit is undone").SetFatal();
}

bool Connection::WorkUndone() const { return impl_->workUndone; }

std::int64_t Connection::LockFreePauses() const { return impl_->lockFreePauses; }

void Connection::RecordChanges(ChangeRecorder* recorder) { impl_->changes = recorder; }

void Connection::SetCommitListener(std::function<void()> listener) { impl_->onCommit = std::move(listener); }

void Connection::SetStatementListener(std::function<void()> listener) { impl_->onStatement = std::move(listener); }

bool Connection::InWork() const { return impl_->db && !impl_->db->AutoCommit(); }

void Connection::BeginGuarded() {
  if (!impl_->db || !impl_->db->GetDialect().failedStatementAbortsTransaction) return;
  if (UnitCommitsGroupFirst()) CommitWork();
  const std::uint64_t groupsBefore = impl_->groupSerial;
  BeginWork();
  if (impl_->groupSerial != groupsBefore && impl_->guardDepth == 0) impl_->groupBeganInUnit = true;
  // While posts go ahead, a record's unit takes no savepoint: it would cost the server
  // a transaction id for each record that writes, which keeps groups short (see
  // kGuardsPerGroup). A unit that fails before it wrote has nothing to undo; one that
  // fails after (or whose failed statement aborted the transaction) loses its group,
  // which the walk does again with savepoints (EndGuarded).
  if (impl_->guardDepth == 0) {
    impl_->lightUnit = PostsAheadInGroup();
    ++impl_->recordsInGroup;
  }
  if (impl_->guardDepth > 0 || !impl_->lightUnit)
    impl_->db->Exec("SAVEPOINT qv_guard_" + std::to_string(impl_->guardDepth));
  ++impl_->guardDepth;
  impl_->writesAtUnitStart.push_back(impl_->writes);
}

void Connection::ReclaimSpace(const std::string& table) {
  if (!impl_->db || !impl_->db->DeletedRowsKeepSpace() || impl_->guardDepth > 0) return;
  CommitWork();
  try {
    const TableInfo* info = GetCatalog().FindTable(table);
    if (info && !info->temporary) impl_->db->ReclaimSpace(info->name);
  } catch (const DatabaseError& e) {
    if (e.Fatal()) throw;
  }
}

void Connection::SetPostsAhead(bool on) { impl_->postsAhead = on; }

bool Connection::UnitCommitsGroupFirst() const {
  if (impl_->guardDepth > 0 || !impl_->groupOpen) return false;
  // A snapshot group whose kept reads can no longer hold (the backend stops vouching
  // for the snapshot once a statement in it failed) would read everything afresh for
  // the rest of the group: the next unit begins a new group instead.
  const bool snapshotLost = impl_->snapshotGroups && !impl_->db->GetDialect().snapshotBeginWork.empty() &&
                            !KeptReadsCanHold();
  return impl_->guardsInGroup >= kGuardsPerGroup || snapshotLost;
}

bool Connection::PostsAheadInGroup() const {
  return impl_->postsAhead && impl_->snapshotGroups && impl_->groupOpen && impl_->groupBeganInUnit &&
         impl_->db && impl_->db->SendsWithoutWaiting() && !impl_->db->GetDialect().snapshotBeginWork.empty();
}

bool Connection::PostsMayGoAhead() const { return impl_->guardDepth > 0 && PostsAheadInGroup(); }

std::uint64_t Connection::GroupSerial() const { return impl_->groupSerial; }

void Connection::AbandonGroup() {
  impl_->ForgetGroup();
  if (!impl_->db || impl_->db->AutoCommit()) return;
  try {
    impl_->db->Exec("ROLLBACK");
  } catch (const DatabaseError& e) {
    impl_->workUndone = true;
    throw DatabaseError(std::string("the rollback of a group to do again failed: ") + e.what()).SetFatal();
  }
}

bool Connection::InGuardedUnit() const { return impl_->guardDepth > 0; }

namespace {
std::string SentUnitSavepoint(std::size_t index) { return "qv_sent_" + std::to_string(index); }
}  // namespace

bool Connection::BeginUnitSentAhead() {
  if (!impl_->db || !impl_->db->GetDialect().failedStatementAbortsTransaction) return false;
  if (!impl_->groupOpen || impl_->db->AutoCommit() || impl_->db->TransactionFailed() || impl_->unitLost) return false;
  // Where BeginGuarded would commit first, or take no savepoint.
  if (UnitCommitsGroupFirst() || (impl_->guardDepth == 0 && PostsAheadInGroup())) return false;
  impl_->db->Exec("SAVEPOINT " + SentUnitSavepoint(impl_->unitsSentAhead++));
  ++impl_->guardsInGroup;
  return true;
}

void Connection::SettleUnitsSentAhead(std::optional<std::size_t> failed) {
  const std::size_t units = std::exchange(impl_->unitsSentAhead, 0);
  if (!impl_->db || units == 0) return;
  try {
    if (failed) impl_->db->Exec("ROLLBACK TO SAVEPOINT " + SentUnitSavepoint(*failed));
    // The first savepoint's release releases every one made after it.
    impl_->db->Exec("RELEASE SAVEPOINT " + SentUnitSavepoint(0));
  } catch (const DatabaseError&) {
    // The transaction stays failed; CheckWorkIntact reports it.
  }
}

void Connection::ForgetUnitsSentAhead() { impl_->unitsSentAhead = 0; }

std::optional<int> Connection::GuardedUnitsLeftInGroup() const {
  if (impl_->guardDepth == 0 || !impl_->groupOpen) return std::nullopt;
  // Units without savepoints take no ids: the group goes on to the commit interval.
  if (impl_->lightUnit) return kMostRecordsAhead;
  const int left = std::max(0, kGuardsPerGroup - impl_->guardsInGroup);
  // Records that only read take no id: at the rate of ids per record the group has
  // shown so far, the ids left serve that many more records. While none has written,
  // as many as the group has taken, and at least the ids left.
  if (impl_->guardsInGroup == 0) return std::min(kMostRecordsAhead, std::max(left, impl_->recordsInGroup));
  return static_cast<int>(std::min<std::int64_t>(
      kMostRecordsAhead, std::int64_t{left} * impl_->recordsInGroup / impl_->guardsInGroup));
}

void Connection::EndGuarded(bool failed) {
  if (!impl_->db || !impl_->db->GetDialect().failedStatementAbortsTransaction || impl_->guardDepth == 0) return;
  const std::string name = "qv_guard_" + std::to_string(--impl_->guardDepth);
  bool wrote = false;
  if (!impl_->writesAtUnitStart.empty()) {
    wrote = impl_->writes != impl_->writesAtUnitStart.back();
    impl_->writesAtUnitStart.pop_back();
  }
  if (impl_->guardDepth == 0 && impl_->lightUnit) {
    impl_->lightUnit = false;
    if (failed && !impl_->unitLost && (wrote || impl_->db->TransactionFailed()))
      impl_->unitLost = DatabaseError("the work of a record that failed could not be undone alone").SetSentAheadLost();
    return;
  }
  // A unit that wrote, itself or through a unit inside it, took a transaction id.
  if (wrote) ++impl_->guardsInGroup;
  if (!failed) {
    impl_->db->Exec("RELEASE SAVEPOINT " + name);
    return;
  }
  try {
    impl_->db->Exec("ROLLBACK TO SAVEPOINT " + name);
    impl_->db->Exec("RELEASE SAVEPOINT " + name);
  } catch (const DatabaseError&) {
    // The transaction stays failed; CheckWorkIntact reports it.
  }
}

void Connection::SetCommitInterval(std::chrono::milliseconds interval) { impl_->interval = interval; }

void Connection::RegisterDataset(std::function<void()> close, const void* owner) {
  UnregisterDataset(owner);
  impl_->datasets.emplace_back(owner, std::move(close));
}

void Connection::UnregisterDataset(const void* owner) {
  auto& v = impl_->datasets;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->first == owner) {
      v.erase(it);
      return;
    }
  }
}

}  // namespace quorvane::db
