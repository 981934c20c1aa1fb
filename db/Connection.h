// Connection: the run's one database connection ("RuzuConnection").
//
// It opens the database the alias resolved to (the application resolves "Ruzu" through
// its configuration and hands over the URI) through the backend factory
// (DatabaseFactory.h), owns the database, the catalogue and the SQL dialect engine,
// and groups writes for speed. It knows the backend only through its interface.
//
// Durability: every posted row and every statement is stored when it completes, as
// far as the run is concerned. Writes may be grouped into one transaction; the group
// is committed at least once a second (MaybeCommit), before any error leaves the
// layer (CommitWork), and on Disconnect. A killed process loses at most the last
// second of recomputed figures, which the next run recomputes. Where one writer
// excludes all others (SQLite), after each periodic commit the write lock stays free
// for a tenth of the interval before the next group takes it, so that other programs
// waiting to write get their turn; where writers lock rows (a server), the next group
// begins at once.
//
// The backend sets the session up so that the database stays sound after a kill at
// any point (SQLite: write-ahead logging with synchronous=NORMAL). A database the
// process could only read is refused at Connect, not at the first write.
//
// Not thread-safe. Disconnect() closes every dataset opened on the connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/DatabaseUri.h"

namespace quorvane::db {

class Database;
class ChangeRecorder;
class Catalog;
namespace sql {
class ScriptEngine;
}

class Connection {
 public:
  explicit Connection(std::string component = "RuzuConnection");
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::string AliasName = "Ruzu";
  bool LoginPrompt = false;  // there is never a prompt; kept for the component's shape

  // The database the alias resolved to. Set before connecting.
  void SetDatabase(DatabaseUri uri);
  // The same for the SQLite file PATH.
  void SetDatabasePath(std::string path);
  const std::string& DatabasePath() const;

  // Opens the database (never creates one: a missing one is a DatabaseError).
  void Connect();
  // Commits pending writes, closes every dataset registered on the connection and the
  // handle.
  void Disconnect();
  bool IsConnected() const;
  void SetIsConnected(bool on) { on ? Connect() : Disconnect(); }

  // REQUIRES: IsConnected().
  // The backend the connection talks to, through the layer's interface.
  ::quorvane::db::Database& Database();
  Catalog& GetCatalog();
  sql::ScriptEngine& Engine();

  // Grouped writes. BeginWork() opens a transaction when none is open; MaybeCommit()
  // commits when the open one is older than the commit interval; CommitWork() commits
  // now. The layer calls these; business code need not.
  //
  // A group the database rolled back by itself (SQLite does on disk full, I/O errors
  // and the like), or one whose commit failed, is work undone: the call that finds it
  // throws a Fatal() DatabaseError and WorkUndone() stays true, so that the run stops
  // instead of going on as if that work were stored.
  void BeginWork();
  void MaybeCommit();
  void CommitWork();
  void SetCommitInterval(std::chrono::milliseconds interval);
  // Groups that began only after leaving the write lock free following a periodic
  // commit (see the class comment); always 0 where writers lock rows.
  std::int64_t LockFreePauses() const;
  // Called on the way out of the layer with an error in flight (inside its catch):
  // commits the open group, so that work done before the error stays stored and the
  // original error is the one reported. When the group is gone or cannot be committed
  // it throws instead a Fatal() error that carries the original one and says so.
  // Inside a guarded unit (below) it leaves the group to the guard.
  void CommitBeforeError();
  // Throws the Fatal() error above when the database has rolled back the group the
  // layer holds open; the guards call it before they count an error as one record's.
  void CheckWorkIntact();
  // True once work of a group was undone (see above).
  bool WorkUndone() const;
  // Called after every commit of a group: what the run did up to now is stored.
  void SetCommitListener(std::function<void()> listener);
  // Called after every statement a script runs, so that progress can show that a long
  // script goes on. It must not touch the database.
  void SetStatementListener(std::function<void()> listener);
  // True while a grouped transaction is open.
  bool InWork() const;
  // ON: the groups begun from now on read from one snapshot of the database, where
  // other programs can commit beside a group (Dialect::snapshotBeginWork), so that
  // datasets may serve what they read within the group (see StampFor) and a row
  // another program changed after the group's first read cannot be written over: the
  // write fails as a conflict (DatabaseError::Conflict), which RunGuarded retries in a
  // new group. For walks whose writes run in guarded units; statements outside a unit
  // would end the run on such a conflict, so long set-based scripts run without it.
  // Commits the open group when the setting changes on such a backend.
  void SetSnapshotGroups(bool on);

  // Posts without a wait, for a walk that can do a group's records again. ON: a post
  // of one row inside a guarded unit of a snapshot group that began in a guarded unit
  // goes with the next request that waits instead of waiting for its own answer
  // (Statement::SendOneRowWrite), where the backend can. Should one fail or write no
  // row, the error comes later, from whatever waits next, marked SentAheadLost: the
  // walk then rolls the group back whole (AbandonGroup) and does its records again
  // from where the group began (GroupSerial tells when that was), with posts waiting
  // until it is past the point where the error came. Such a group's outermost units
  // take no savepoint, so that they count nothing against kGuardsPerGroup and the
  // group goes on to the commit interval: one that fails before it wrote has nothing
  // to undo, one that fails after it wrote (or after a failed statement) makes
  // CheckWorkIntact throw SentAheadLost too, and is done again with its group.
  // Off by default.
  void SetPostsAhead(bool on);
  bool PostsMayGoAhead() const;
  // Groups begun on this connection so far: a walk that sees it change while doing a
  // record knows that the open group began with that record.
  std::uint64_t GroupSerial() const;
  // Rolls the open group back whole after a SentAheadLost error; the records counted
  // in it are to be done again. Throws a Fatal() error when the rollback fails.
  void AbandonGroup();

  // Makes the space of the rows TABLE (any letter case) no longer holds reusable now, where
  // the database would keep it until later (Database::DeletedRowsKeepSpace): commits
  // the open group first. A work table emptied and filled once per item of a pass
  // would otherwise grow with every item, and every statement on it read it all.
  // Outside a guarded unit. Only a fatal error is thrown: reclaiming is an economy.
  void ReclaimSpace(const std::string& table);

  // Guarded units: work whose failure is one record's or one statement's (a statement
  // of a TRY block, an order under the per-order guard, a guarded open). Where a
  // failed statement aborts the whole transaction (Dialect::
  // failedStatementAbortsTransaction) a unit runs under a savepoint inside the group
  // and a failed one is rolled back to it alone; elsewhere the database undoes only
  // the failed statement and these do nothing. Units nest. Units that wrote stay few
  // per group (kGuardsPerGroup; a server gives each savepoint that writes a
  // transaction id of its own, and slows every session down once one transaction
  // holds many): the unit after that many begins with a commit. Units that only read
  // take none and do not count, so a walk whose records mostly keep their figures
  // takes more of them per group (a group still ends at the commit interval). No
  // periodic commit happens inside a unit. EndGuarded(true) never throws; when the rollback itself
  // fails the transaction is left failed, which CheckWorkIntact reports.
  static constexpr int kGuardsPerGroup = 48;
  // The most records GuardedUnitsLeftInGroup promises, however few of them write.
  static constexpr int kMostRecordsAhead = 8 * kGuardsPerGroup;
  void BeginGuarded();
  void EndGuarded(bool failed);
  // Units sent ahead: a guarded unit of one write whose statement goes to the server
  // without a wait (a TRY block of one statement in a script), its savepoint with it,
  // so that a run of such units costs one wait. BeginUnitSentAhead() begins one, or
  // returns false where that would wait (no group open, the group due to commit
  // first, a unit without a savepoint) or means nothing (the database undoes a failed
  // statement alone): the caller then runs the unit as an ordinary one. The unit
  // counts as one that wrote. Its savepoint stays until SettleUnitsSentAhead, which
  // ends every unit begun since the last settle once their answers are in: the one
  // at index FAILED (in order of beginning) is rolled back to its savepoint, the server
  // having skipped everything sent after it, and the others are kept. Nothing else
  // may wait while units are unsettled. ForgetUnitsSentAhead() drops them after an
  // error that a unit around them, or the group, undoes.
  bool BeginUnitSentAhead();
  void SettleUnitsSentAhead(std::optional<std::size_t> failed);
  void ForgetUnitsSentAhead();
  // True while a guarded unit is open (one that rolls back to a savepoint).
  bool InGuardedUnit() const;
  // Inside a guarded unit of a grouped transaction that counts them: about how many
  // more records (outermost units) the group can take before it commits, at the rate
  // at which its records so far wrote (at most kMostRecordsAhead; the commit interval
  // may end it sooner): what the walk reads ahead for. nullopt where groups do not
  // count units.
  std::optional<int> GuardedUnitsLeftInGroup() const;

  // What a read of TABLE (TEMPORARY: the temporary table of that name) made now
  // depends on, for datasets that keep what they read. Two equal stamps mean nothing
  // can have changed the table in between: no other program committed (the backend's
  // ChangeTracker, asked whenever this connection holds no write transaction or the
  // backend lets others write beside one), no statement of a script wrote the table
  // (or a table the engine could not name), and no row of the table was written
  // (posts, script statements and whatever triggers they fired, counted per table by
  // the tracker). REQUIRES: IsConnected().
  struct ReadStamp {
    std::uint64_t otherPrograms = 0;
    std::uint64_t scriptWrites = 0;
    std::uint64_t tableWrites = 0;
    friend bool operator==(const ReadStamp&, const ReadStamp&) = default;
  };
  ReadStamp StampFor(const std::string& table, bool temporary = false);
  // False when no kept read can ever be served on this database (its ChangeTracker
  // says so): datasets then read only what they show now. REQUIRES: IsConnected().
  bool KeptReadsCanHold() const;
  // ROWS rows of TABLE (as stored; TEMPORARY: the temporary table) written by a
  // dataset's post, for a backend that cannot see the rows its statements write.
  void NoteRowsWritten(const std::string& table, bool temporary, std::int64_t rows);

  // Records every value changed through the connection (see ChangeRecorder.h):
  // attached at Connect, finished at Disconnect, told of every failed statement.
  // Set before connecting; RECORDER outlives the connection's use of it.
  void RecordChanges(ChangeRecorder* recorder);

  // Datasets register so that Disconnect() can close them.
  void RegisterDataset(std::function<void()> close, const void* owner);
  void UnregisterDataset(const void* owner);

  const std::string& Component() const { return component_; }

 private:
  void NoticeOtherPrograms();
  // Posts may go ahead in the open group (PostsMayGoAhead, but also between units).
  bool PostsAheadInGroup() const;
  // An outermost unit begun now commits the open group first: it holds kGuardsPerGroup
  // units that wrote, or its snapshot can no longer serve kept reads.
  bool UnitCommitsGroupFirst() const;
  void NoteScriptWrite(std::string_view table);
  [[noreturn]] void GroupUndone(const std::string& why);
  struct Impl;
  std::string component_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::db
