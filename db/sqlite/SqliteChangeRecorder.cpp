// The pre-update hook is declared by sqlite3.h only for builds that have it; the
// system's SQLite library is built with it (PRAGMA compile_options lists it).
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "db/sqlite/SqliteChangeRecorder.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "db/Catalog.h"
#include "db/ChangeListStore.h"
#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteError.h"
#include "db/sqlite/SqliteStatementObserver.h"

namespace quorvane::db {
namespace {

// One prepared statement on a raw handle, finalized with its owner.
class RawStatement {
 public:
  RawStatement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db);
      sqlite3_finalize(stmt_);
      throw SqliteError("change list: " + message, sqlite3_extended_errcode(db), sql);
    }
  }
  ~RawStatement() { sqlite3_finalize(stmt_); }
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
      sqlite3* db = sqlite3_db_handle(stmt_);
      throw SqliteError(std::string("change list: ") + sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    }
    return false;
  }
  void Run() {
    Step();
    sqlite3_reset(stmt_);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// A value of SQLite's as the change log keeps it; text and blob are views into V.
CellValue ToCell(sqlite3_value* v) {
  CellValue c;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER: c.kind = CellValue::Kind::Integer; c.integer = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: c.kind = CellValue::Kind::Real; c.real = sqlite3_value_double(v); break;
    case SQLITE_TEXT: {
      c.kind = CellValue::Kind::Text;
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      c.bytes = std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    }
    default: {
      c.kind = CellValue::Kind::Blob;
      const auto* blob = static_cast<const char*>(sqlite3_value_blob(v));
      c.bytes = std::string_view(blob, blob ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0);
    }
  }
  return c;
}

}  // namespace

struct SqliteChangeRecorder::Impl final : SqliteStatementObserver {
  // What the store keeps of a table beside: SQLite names no row of a table without
  // rowid (the hook gets 0 for every row, so their cells would fold into one): such a
  // table is left out of the list.
  std::vector<bool> withoutRowid;

  ChangeListSettings settings;
  std::unique_ptr<ChangeListStore> store;
  // The columns each prepared UPDATE statement assigns in its table (by the authorizer,
  // see Prepared); a statement not here is compared in every column.
  struct Assigned {
    int table = -1;
    std::vector<int> columns;
  };
  std::vector<std::pair<std::string, std::string>> pendingAssigned;  // table, column
  std::unordered_map<sqlite3_stmt*, Assigned> assigned;
  sqlite3_stmt* current = nullptr;             // the statement of the run going on
  const Assigned* currentAssigned = nullptr;   // and what it assigns, if known
  std::int64_t run = 0;                        // runs of statements started so far
  std::set<std::int64_t> failedRuns;           // runs that failed (SQLite undid them)
  bool attached = false;
  bool failedAll = false;
  bool finished = false;
  std::string error;
  std::vector<TableChangeCount> counts;
  std::string scratch;  // reused text buffer of the hook
  std::vector<CellValue> keyScratch;  // and the key of the row it sees
  std::vector<CellValue> rowScratch;  // and the values of a row
  int lastHookTable = -1;             // see HookTableId

  int TableId(const std::string& name) {
    const int id = store->TableId(name);
    if (withoutRowid.size() <= static_cast<std::size_t>(id)) withoutRowid.resize(static_cast<std::size_t>(id) + 1);
    return id;
  }

  void LoadColumns(sqlite3* db, int id) {
    RawStatement columns(db, "SELECT name FROM pragma_table_info(?1, 'main') ORDER BY cid");
    sqlite3_bind_text(columns.get(), 1, store->At(id).name.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> names;
    while (columns.Step()) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0)));
    store->SetColumns(id, std::move(names));
  }

  // TableId for the hook, which sees long runs of changes of one table: the last name
  // it was given is compared before the name is looked up.
  int HookTableId(const char* name) {
    if (lastHookTable < 0 || std::strcmp(name, store->At(lastHookTable).name.c_str()) != 0)
      lastHookTable = TableId(name);
    return lastHookTable;
  }

  // The rows of refilled table ID as they are now, as BEFORE or AFTER.
  void ReadRefilledRows(sqlite3* db, int id, bool before) {
    RawStatement exists(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    sqlite3_bind_text(exists.get(), 1, store->At(id).name.c_str(), -1, SQLITE_TRANSIENT);
    if (!exists.Step()) return;
    LoadColumns(db, id);
    const ChangeListStore::Table& info = store->At(id);
    RawStatement rows(db, "SELECT rowid, * FROM main." + QuoteName(info.name));
    while (rows.Step()) {
      rowScratch.clear();
      for (std::size_t i = 0; i < info.columns.size(); ++i)
        rowScratch.push_back(ToCell(sqlite3_column_value(rows.get(), static_cast<int>(i) + 1)));
      scratch.clear();
      ChangeListStore::AppendRow(scratch, info.columns, rowScratch);
      // Before the run a row is also as it is after, until the run changes it.
      store->NoteRow(id, sqlite3_column_int64(rows.get(), 0), before ? std::optional<std::string_view>(scratch)
                                                                     : std::nullopt,
                     scratch);
    }
  }

  // The row of a change as a JSON object, from the hook's old or new values.
  void RowJson(sqlite3* db, const ChangeListStore::Table& info, bool useNew, std::string& out) {
    out.clear();
    const int n = sqlite3_preupdate_count(db);
    std::vector<std::string> names;
    rowScratch.clear();
    for (int i = 0; i < n; ++i) {
      sqlite3_value* v = nullptr;
      if ((useNew ? sqlite3_preupdate_new(db, i, &v) : sqlite3_preupdate_old(db, i, &v)) != SQLITE_OK) continue;
      names.push_back(i < static_cast<int>(info.columns.size()) ? info.columns[static_cast<std::size_t>(i)]
                                                                : "#" + std::to_string(i));
      rowScratch.push_back(ToCell(v));
    }
    ChangeListStore::AppendRow(out, names, rowScratch);
  }

  void OnChange(sqlite3* db, int op, const char* database, const char* table, sqlite3_int64 oldRow,
                sqlite3_int64 newRow) {
    if (std::strcmp(database, "main") != 0 || !error.empty()) return;
    try {
      const int id = HookTableId(table);
      const ChangeListStore::Table& info = store->At(id);
      if (info.refilled) return;  // listed from its rows before and after
      if (withoutRowid[static_cast<std::size_t>(id)]) return;
      if (op == SQLITE_UPDATE && oldRow == newRow) {
        // A statement's own update changes no column it does not assign; an update of
        // a trigger, or of a statement whose assignments are not known, may change any.
        const std::vector<int>* only = nullptr;
        if (currentAssigned && currentAssigned->table == id && sqlite3_preupdate_depth(db) == 0 &&
            sqlite3_stmt_busy(current))
          only = &currentAssigned->columns;
        const int n = only ? static_cast<int>(only->size()) : sqlite3_preupdate_count(db);
        bool keyDone = false;
        for (int k = 0; k < n; ++k) {
          const int i = only ? (*only)[k] : k;
          sqlite3_value* before = nullptr;
          sqlite3_value* after = nullptr;
          if (sqlite3_preupdate_old(db, i, &before) != SQLITE_OK || sqlite3_preupdate_new(db, i, &after) != SQLITE_OK)
            continue;
          const CellValue old = ToCell(before);
          const CellValue now = ToCell(after);
          if (old == now) continue;
          if (!keyDone) {
            KeyValues(db, info, keyScratch);
            keyDone = true;
          }
          store->AddCell(id, oldRow, i, run, keyScratch, old, now);
        }
        return;
      }
      // A row deleted, inserted (or given another rowid: both).
      if (op == SQLITE_DELETE || op == SQLITE_UPDATE) RowEvent(db, id, oldRow, /*useNew=*/false, /*present=*/false);
      if (op == SQLITE_INSERT || op == SQLITE_UPDATE) RowEvent(db, id, newRow, /*useNew=*/true, /*present=*/true);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }

  void RowEvent(sqlite3* db, int id, sqlite3_int64 row, bool useNew, bool present) {
    RowJson(db, store->At(id), useNew, scratch);
    // The first event of a row says how it was before the run: there (a deletion) or
    // not (an insertion).
    store->NoteRow(id, row, present ? std::nullopt : std::optional<std::string_view>(scratch),
                   present ? std::optional<std::string_view>(scratch) : std::nullopt);
  }

  // The natural key of the changing row, as it was before the change.
  void KeyValues(sqlite3* db, const ChangeListStore::Table& info, std::vector<CellValue>& out) {
    out.clear();
    for (const int column : info.keyColumns) {
      sqlite3_value* v = nullptr;
      out.push_back(sqlite3_preupdate_old(db, column, &v) == SQLITE_OK ? ToCell(v) : CellValue{});
    }
  }

  // The authorizer, called while a statement is prepared: the columns an UPDATE of the
  // main database assigns itself (not those of its triggers, which name themselves).
  static int Authorize(void* self, int action, const char* table, const char* column, const char* database,
                       const char* trigger) {
    if (action == SQLITE_UPDATE && !trigger && table && column && database && std::strcmp(database, "main") == 0)
      static_cast<Impl*>(self)->pendingAssigned.emplace_back(table, column);
    return SQLITE_OK;
  }

  void Preparing() override { pendingAssigned.clear(); }

  void Prepared(sqlite3_stmt* statement) override {
    assigned.erase(statement);
    if (pendingAssigned.empty()) return;
    Assigned a;
    a.table = TableId(pendingAssigned.front().first);
    const ChangeListStore::Table& info = store->At(a.table);
    for (const auto& [table, column] : pendingAssigned) {
      if (!NamesEqual(table, info.name)) return;  // several tables: compare every column
      int index = -1;
      for (size_t i = 0; i < info.columns.size(); ++i)
        if (NamesEqual(info.columns[i], column)) index = static_cast<int>(i);
      if (index < 0) return;  // a column not known at Attach
      if (std::find(a.columns.begin(), a.columns.end(), index) == a.columns.end()) a.columns.push_back(index);
    }
    assigned.emplace(statement, std::move(a));
    pendingAssigned.clear();
  }

  void Starting(sqlite3_stmt* statement) override {
    ++run;
    current = statement;
    const auto it = statement ? assigned.find(statement) : assigned.end();
    currentAssigned = it != assigned.end() ? &it->second : nullptr;
  }

  // Only a statement that writes undoes anything, and it is always the one started
  // last (a write runs to its end within one step); a failed read marks a run that
  // needs no second look, which costs a read and nothing else.
  void Failed(sqlite3_stmt*) override { failedRuns.insert(run); }

  void Finalizing(sqlite3_stmt* statement) override {
    if (statement == current) {
      current = nullptr;
      currentAssigned = nullptr;
    }
    assigned.erase(statement);
  }
};

SqliteChangeRecorder::SqliteChangeRecorder(ChangeListSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}

SqliteChangeRecorder::~SqliteChangeRecorder() = default;

namespace {
SqliteDatabase& SqliteOf(Database& db) {
  auto* sqlite = dynamic_cast<SqliteDatabase*>(&db);
  if (!sqlite) throw DatabaseError("change list: the database is not an SQLite database");
  return *sqlite;
}
}  // namespace

void SqliteChangeRecorder::Attach(Database& db) { Attach(SqliteOf(db)); }

void SqliteChangeRecorder::Finish(Database& db) {
  auto* sqlite = dynamic_cast<SqliteDatabase*>(&db);
  if (!sqlite) {
    impl_->error = "change list: the database is not an SQLite database";
    return;
  }
  Finish(*sqlite);
}

void SqliteChangeRecorder::Attach(SqliteDatabase& database) {
  sqlite3* db = database.Handle();
  if (!impl_->store) {
    impl_->store = std::make_unique<ChangeListStore>(impl_->settings);
    RawStatement names(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!'");
    while (names.Step())
      impl_->LoadColumns(db, impl_->TableId(reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0))));
    RawStatement withoutRowid(db, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND wr");
    while (withoutRowid.Step())
      impl_->withoutRowid[static_cast<std::size_t>(
          impl_->TableId(reinterpret_cast<const char*>(sqlite3_column_text(withoutRowid.get(), 0))))] = true;
    for (const std::string& t : impl_->settings.refilledTables) impl_->ReadRefilledRows(db, impl_->TableId(t), true);
  }
  impl_->finished = false;
  // Statements prepared from now on have their assignments noted (setting an
  // authorizer makes the statements already prepared prepare themselves again).
  sqlite3_set_authorizer(db, &Impl::Authorize, impl_.get());
  database.SetStatementObserver(impl_.get());
  sqlite3_preupdate_hook(
      db,
      [](void* self, sqlite3* handle, int op, const char* database, const char* table, sqlite3_int64 oldRow,
         sqlite3_int64 newRow) { static_cast<Impl*>(self)->OnChange(handle, op, database, table, oldRow, newRow); },
      impl_.get());
  impl_->attached = true;
}

void SqliteChangeRecorder::NoteFailedStatement() { impl_->failedAll = true; }

void SqliteChangeRecorder::Finish(SqliteDatabase& database) {
  if (!impl_->attached) return;
  sqlite3* db = database.Handle();
  sqlite3_preupdate_hook(db, nullptr, nullptr);
  sqlite3_set_authorizer(db, nullptr, nullptr);
  database.SetStatementObserver(nullptr);
  impl_->assigned.clear();
  impl_->current = nullptr;
  impl_->currentAssigned = nullptr;
  impl_->attached = false;
  try {
    if (!impl_->error.empty()) throw DatabaseError(impl_->error);
    ChangeListStore& store = *impl_->store;
    for (std::size_t id = 0; id < store.TableCount(); ++id)
      if (store.At(static_cast<int>(id)).refilled) store.ForgetRowsAfter(static_cast<int>(id));
    for (const std::string& t : impl_->settings.refilledTables)
      impl_->ReadRefilledRows(db, impl_->TableId(t), false);
    // Tables created after Attach get their column names now.
    for (std::size_t id = 0; id < store.TableCount(); ++id) {
      const ChangeListStore::Table& info = store.At(static_cast<int>(id));
      if (info.columns.empty() && !info.refilled) impl_->LoadColumns(db, static_cast<int>(id));
    }
    // After a failed statement the logged new value may be one SQLite undid: the value
    // in the database now is the one the run left.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<RawStatement>> current;
    RawStatement* reading = nullptr;
    store.WriteList(
        [&](std::int64_t run) { return impl_->failedAll || impl_->failedRuns.count(run) > 0; },
        [&](const ChangeCellLog::Cell& cell) {
          if (reading) sqlite3_reset(reading->get());
          auto& st = current[{cell.table, cell.column}];
          if (!st)
            st = std::make_unique<RawStatement>(
                db, "SELECT " + QuoteName(store.ColumnName(static_cast<int>(cell.table), static_cast<int>(cell.column))) +
                        " FROM main." + QuoteName(store.At(static_cast<int>(cell.table)).name) + " WHERE rowid = ?1");
          reading = st.get();
          sqlite3_bind_int64(reading->get(), 1, cell.row);
          // A row no longer there leaves null.
          return reading->Step() ? ToCell(sqlite3_column_value(reading->get(), 0)) : CellValue{};
        });
    impl_->counts = store.Counts();
    impl_->finished = true;
  } catch (const std::exception& e) {
    impl_->error = e.what();
  }
}

bool SqliteChangeRecorder::Finished() const { return impl_->finished; }

const std::vector<TableChangeCount>& SqliteChangeRecorder::Counts() const { return impl_->counts; }

const std::string& SqliteChangeRecorder::Error() const { return impl_->error; }

}  // namespace quorvane::db
