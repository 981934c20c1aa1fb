/*
 * Builds a PostgreSQL run's change list from the rows its writes return. Attach checks the
 * database, loads each non-temporary table's columns into a ChangeListStore, and snapshots the
 * refilled tables. While attached, Update, Insert and Delete hand the printers RETURNING clauses
 * whose first column is a shape id into shapes_. TakeRows decodes results that carry that marker
 * into row events and cell changes, each tagged with a run number. NoteCommand turns transaction
 * and savepoint commands into ranges of undone runs. Finish detaches, reads the refilled tables
 * again and writes the list, reading current values for cells whose last change was undone.
 */
#include "db/postgres/PostgresChangeRecorder.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "db/AsciiCase.h"
#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/postgres/PostgresDatabase.h"
#include "db/postgres/PostgresValues.h"
#include "db/postgres/RowKey.h"

namespace quorvane::db {
namespace {

// The name of a captured write's first result column, which holds its shape.
constexpr const char* kMarkerColumn = "__qv_write";
// The table as a captured UPDATE found it, joined by row key.
constexpr const char* kOldAlias = "\"__qv_old\"";

// A value as the change log keeps it; text and bytes are views into V.
CellValue ToCell(const Value& v) {
  CellValue c;
  if (v.IsInteger()) {
    c.kind = CellValue::Kind::Integer;
    c.integer = v.Integer();
  } else if (v.IsReal()) {
    c.kind = CellValue::Kind::Real;
    c.real = v.Real();
  } else if (v.IsText()) {
    c.kind = CellValue::Kind::Text;
    c.bytes = v.Text();
  } else if (v.IsBlob()) {
    c.kind = CellValue::Kind::Blob;
    c.bytes = std::string_view(reinterpret_cast<const char*>(v.Bytes().data()), v.Bytes().size());
  }
  // A null matches no branch and keeps CellValue's default kind.
  return c;
}

// Nulls are checked first; any other field is decoded from libpq's text by the result column's
// type oid.
Value FieldValue(const pg_result* result, int row, int field) {
  if (PQgetisnull(result, row, field)) return Value();
  return DecodeValue(PQgetvalue(result, row, field), PQgetlength(result, row, field), PQftype(result, field));
}

std::string RowKey() { return QuoteName(kRowKeyColumn); }

// The words of SQL, and each ";" between two commands as a word of its own.
std::vector<std::string> Words(std::string_view sql) {
  // Splits on space, tab, newline and ';'; for example "ROLLBACK TO s; RELEASE s" gives ROLLBACK,
  // TO, s, ;, RELEASE, s.
  std::vector<std::string> words;
  std::string word;
  for (const char c : sql) {
    if (c == ' ' || c == ';' || c == '\t' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      if (c == ';') words.emplace_back(";");
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

PostgresChangeRecorder::PostgresChangeRecorder(ChangeListSettings settings) : settings_(std::move(settings)) {}

// Detaching clears the database's pointer to this recorder before it is destroyed.
PostgresChangeRecorder::~PostgresChangeRecorder() { Detach(); }

void PostgresChangeRecorder::Detach() {
  if (db_) db_->SetChangeRecorder(nullptr);
  db_ = nullptr;
}

void PostgresChangeRecorder::Attach(Database& database) {
  auto* db = dynamic_cast<PostgresDatabase*>(&database);
  if (!db) throw DatabaseError("change list: the database is not a PostgreSQL database");
  // Writes made by triggers or rules never show up in a statement's RETURNING rows, so such a
  // database is refused.
  if (db->HasWritingTriggers())
    throw DatabaseError("database " + db->Where() +
                        ": the change list of a run on a server lists what the run's statements write, and this "
                        "database has triggers or rules that write beside them, which no list could show; "
                        "--dry-run --changes FILE lists what the run's own statements would change");
  // The store is built only on the first Attach. A later Attach keeps the store, the table ids and
  // the rows already captured.
  if (!store_) {
    store_ = std::make_unique<ChangeListStore>(settings_);
    Catalog catalog(*db);
    for (const std::string& name : catalog.TableNames()) {
      const TableInfo* info = catalog.FindTable(name);
      if (!info || info->temporary) continue;
      const int id = store_->TableId(info->name);
      std::vector<std::string> columns;
      for (const ColumnInfo& c : info->columns) columns.push_back(c.name);
      store_->SetColumns(id, std::move(columns));
      listed_[FoldName(info->name)] = id;
      keyed_.resize(static_cast<std::size_t>(id) + 1);
      // A table counts as keyed when the catalogue asks for no added row identity, that is, when
      // it already has the row key column.
      keyed_[static_cast<std::size_t>(id)] = info->addRowIdentity.empty();
    }
    // Refilled tables are snapshotted with before = true, so each row is recorded as both its
    // before and its after state.
    for (const std::string& t : settings_.refilledTables) ReadRefilledRows(*db, store_->TableId(t), true);
  }
  finished_ = false;
  db_ = db;
  db_->SetChangeRecorder(this);
}

// After one failed statement, Undone treats every run as undone.
void PostgresChangeRecorder::NoteFailedStatement() { undoneAll_ = true; }

// Returns -1 for unknown, refilled or unkeyed tables, and their writes then get no capture
// clauses.
int PostgresChangeRecorder::ListedTable(const std::string& table) const {
  const auto it = listed_.find(FoldName(table));
  if (it == listed_.end() || store_->At(it->second).refilled || !keyed_[static_cast<std::size_t>(it->second)])
    return -1;
  return it->second;
}

// A shape is its kind, table and column places, and its id is its index in shapes_. For example,
// the first UPDATE of table 3 assigning places {1, 4} gets id 0, and every later one of that shape
// reuses id 0.
int PostgresChangeRecorder::AddShape(Kind kind, int table, std::vector<int> columns) {
  std::vector<int> key{table};
  key.insert(key.end(), columns.begin(), columns.end());
  const auto [it, added] = shapeIds_.emplace(std::make_pair(kind, std::move(key)), static_cast<int>(shapes_.size()));
  if (added) shapes_.push_back({kind, table, std::move(columns)});
  return it->second;
}

std::optional<UpdateCapture> PostgresChangeRecorder::Update(const std::string& table, const std::string& alias,
                                                            const std::vector<std::string>& columns) {
  // Until Attach, and after Detach, no clauses are given.
  if (!db_) return std::nullopt;
  const int id = ListedTable(table);
  if (id < 0) return std::nullopt;
  const ChangeListStore::Table& info = store_->At(id);
  std::vector<int> places;
  for (const std::string& column : columns) {
    const auto at = std::find_if(info.columns.begin(), info.columns.end(),
                                 [&](const std::string& c) { return NamesEqual(c, column); });
    // A column the catalogue does not know cannot be written: the statement fails.
    if (at == info.columns.end()) return std::nullopt;
    places.push_back(static_cast<int>(at - info.columns.begin()));
  }
  UpdateCapture capture;
  // The table is joined a second time as __qv_old on the row key, so each updated row meets its
  // own row as the statement's snapshot saw it, before the update.
  capture.from = QuoteName(info.name) + " AS " + kOldAlias;
  capture.where = std::string(kOldAlias) + "." + RowKey() + " = " + alias + "." + RowKey();
  // The result's fields are the shape id, the row key, the key columns, and then a before/after
  // pair for each assigned column. With one key column and two assigned columns that makes 2 + 1 +
  // 4 = 7 fields, in the order TakeRows reads them.
  capture.returning = " RETURNING " + std::to_string(AddShape(Kind::Update, id, places)) + " AS " +
                      QuoteName(kMarkerColumn) + ", " + kOldAlias + "." + RowKey();
  for (const int k : info.keyColumns)
    capture.returning += std::string(", ") + kOldAlias + "." + QuoteName(info.columns[static_cast<std::size_t>(k)]);
  for (const int c : places) {
    const std::string name = QuoteName(info.columns[static_cast<std::size_t>(c)]);
    capture.returning += std::string(", ") + kOldAlias + "." + name + ", " + alias + "." + name;
  }
  return capture;
}

std::string PostgresChangeRecorder::Insert(const std::string& table) { return ReturningRows(Kind::Insert, table, ""); }

std::string PostgresChangeRecorder::Delete(const std::string& table, const std::string& alias) {
  return ReturningRows(Kind::Delete, table, alias + ".");
}

// Inserts and deletes return every column. The prefix is empty for an INSERT and "alias." for a
// DELETE.
std::string PostgresChangeRecorder::ReturningRows(Kind kind, const std::string& table, const std::string& prefix) {
  if (!db_) return "";
  const int id = ListedTable(table);
  if (id < 0) return "";
  const ChangeListStore::Table& info = store_->At(id);
  std::vector<int> all(info.columns.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  std::string sql = " RETURNING " + std::to_string(AddShape(kind, id, all)) + " AS " + QuoteName(kMarkerColumn) +
                    ", " + prefix + RowKey();
  for (const std::string& c : info.columns) sql += ", " + prefix + QuoteName(c);
  return sql;
}

void PostgresChangeRecorder::NoteCommand(std::string_view sql) {
  // A text may hold several commands ("ROLLBACK TO s; RELEASE s"), taken in turn.
  const std::vector<std::string> words = Words(sql);
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Only a command's first word is looked at: the text's first word, or a word right after ";".
    if (i > 0 && words[i - 1] != ";") continue;
    const auto is = [&](std::size_t at, std::string_view word) {
      return at < words.size() && AsciiEqualIgnoringCase(words[at], word);
    };
    // The savepoint named after the command's words, from AT on (SAVEPOINT optional).
    const auto named = [&](std::size_t at) { return is(at, "SAVEPOINT") ? at + 1 : at; };
    const auto find = [&](std::size_t at) {
      const std::string name = at < words.size() ? words[at] : "";
      auto it = savepoints_.end();
      // The search runs newest first, so a savepoint name used twice finds the later one.
      while (it != savepoints_.begin())
        if (AsciiEqualIgnoringCase((--it)->first, name)) return it;
      return savepoints_.end();
    };
    if (is(i, "BEGIN") || is(i, "START")) {
      // Runs after transactionStart_ belong to the open transaction.
      transactionStart_ = run_;
      savepoints_.clear();
    } else if (is(i, "SAVEPOINT") && i + 1 < words.size()) {
      savepoints_.emplace_back(words[i + 1], run_);
    } else if (is(i, "RELEASE")) {
      // Releasing a savepoint also drops every savepoint taken after it.
      if (const auto it = find(named(i + 1)); it != savepoints_.end()) savepoints_.erase(it, savepoints_.end());
    } else if (is(i, "ROLLBACK") && is(i + 1, "TO")) {
      // Undoes the runs since the savepoint, which stays.
      if (const auto it = find(named(i + 2)); it != savepoints_.end()) {
        // The range (savepoint run, current run] matches Undone's test run > first && run <=
        // second. For example, a savepoint at run 3 and a rollback at run 7 undo runs 4 to 7.
        undone_.emplace_back(it->second, run_);
        savepoints_.erase(it + 1, savepoints_.end());
      } else {
        // When the savepoint name is unknown, the whole transaction counts as undone.
        undone_.emplace_back(transactionStart_, run_);
      }
    } else if (is(i, "ROLLBACK") || is(i, "ABORT")) {
      undone_.emplace_back(transactionStart_, run_);
      savepoints_.clear();
    } else if (is(i, "COMMIT") || is(i, "END")) {
      savepoints_.clear();
      // After a commit, a later rollback undoes only the runs from this point on.
      transactionStart_ = run_;
    }
  }
}

void PostgresChangeRecorder::TakeRows(const pg_result* result) {
  // Results without the marker column in field 0 are ignored, as is everything after the first
  // capture error.
  if (!error_.empty() || PQnfields(result) < 2 || std::strcmp(PQfname(result, 0), kMarkerColumn) != 0) return;
  // Each captured result is a new run, even when it returns no rows.
  ++run_;
  try {
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r) {
      // Field 0 is read as decimal text; an id outside shapes_ stops the capture.
      const std::size_t shapeId = std::strtoull(PQgetvalue(result, r, 0), nullptr, 10);
      if (shapeId >= shapes_.size()) throw DatabaseError("change list: a write returned rows of no known shape");
      const Shape& shape = shapes_[shapeId];
      const ChangeListStore::Table& info = store_->At(shape.table);
      const std::int64_t row = FieldValue(result, r, 1).Integer();
      int field = 2;
      // For inserts and deletes all columns follow the row key. An insert is noted with no before
      // state and a delete with no after state.
      if (shape.kind != Kind::Update) {
        valueScratch_.clear();
        for (std::size_t c = 0; c < shape.columns.size(); ++c) valueScratch_.push_back(FieldValue(result, r, field++));
        RowJson(info.columns);
        // The first event of a row says how it was before the run.
        if (shape.kind == Kind::Insert)
          store_->NoteRow(shape.table, row, std::nullopt, json_);
        else
          store_->NoteRow(shape.table, row, json_, std::nullopt);
        continue;
      }
      // The natural key, then each assigned column before and after.
      valueScratch_.clear();
      for (std::size_t k = 0; k < info.keyColumns.size(); ++k) valueScratch_.push_back(FieldValue(result, r, field++));
      for (std::size_t c = 0; c < shape.columns.size(); ++c) {
        valueScratch_.push_back(FieldValue(result, r, field++));
        valueScratch_.push_back(FieldValue(result, r, field++));
      }
      keyScratch_.clear();
      for (std::size_t k = 0; k < info.keyColumns.size(); ++k) keyScratch_.push_back(ToCell(valueScratch_[k]));
      for (std::size_t c = 0; c < shape.columns.size(); ++c) {
        // Field indexes follow the update layout. With one key column, assigned column c has its
        // before value at 1 + 2c and its after value at 2 + 2c in valueScratch_.
        const CellValue before = ToCell(valueScratch_[info.keyColumns.size() + 2 * c]);
        const CellValue after = ToCell(valueScratch_[info.keyColumns.size() + 2 * c + 1]);
        // Assignments that leave a cell unchanged are not recorded.
        if (before == after) continue;
        store_->AddCell(shape.table, row, shape.columns[c], run_, keyScratch_, before, after);
      }
    }
  } catch (const std::exception& e) {
    // The error is kept, later results are ignored, and Finish reports it.
    error_ = e.what();
  }
}

// Reloads the table's columns from the catalogue and records every row. When before is true a row
// is recorded as both its before and after state; when false, only as its after state.
void PostgresChangeRecorder::ReadRefilledRows(Database& db, int id, bool before) {
  Catalog catalog(db);
  const TableInfo* info = catalog.FindTable(store_->At(id).name);
  if (!info || info->temporary) return;
  std::vector<std::string> columns;
  std::string list;
  for (const ColumnInfo& c : info->columns) {
    columns.push_back(c.name);
    list += ", " + QuoteName(c.name);
  }
  store_->SetColumns(id, columns);
  // Rows are named by their key; without one, by their place in the order of their
  // contents.
  const bool keyed = info->addRowIdentity.empty();
  // A keyed table names rows by row key. An unkeyed one selects a constant 0 and orders by every
  // column, so three columns give ORDER BY 2 NULLS LAST, 3 NULLS LAST, 4 NULLS LAST, and a row is
  // named by its 1-based place in that order.
  std::string sql = "SELECT " + (keyed ? RowKey() : std::string("0")) + list + " FROM " + QuoteName(info->name);
  if (keyed) {
    sql += " ORDER BY 1";
  } else if (!columns.empty()) {
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + std::to_string(i + 2) + " NULLS LAST";
  }
  auto st = db.Prepare(sql);
  std::int64_t place = 0;
  while (st->Step()) {
    ++place;
    valueScratch_.clear();
    // Result column 0 is the key, so table column i is result column i + 1.
    for (std::size_t i = 0; i < columns.size(); ++i) valueScratch_.push_back(st->Column(static_cast<int>(i) + 1));
    RowJson(columns);
    const std::int64_t row = keyed ? st->ColumnInteger(0) : place;
    // Before the run a row is also as it is after, until the run changes it.
    store_->NoteRow(id, row, before ? std::optional<std::string_view>(json_) : std::nullopt, json_);
  }
}

// The cells are views into valueScratch_, which must not change until AppendRow has written json_.
void PostgresChangeRecorder::RowJson(const std::vector<std::string>& columns) {
  rowScratch_.clear();
  for (const Value& v : valueScratch_) rowScratch_.push_back(ToCell(v));
  json_.clear();
  ChangeListStore::AppendRow(json_, columns, rowScratch_);
}

// A run is undone when it lies in (first, second] of any undone range, or when any statement
// failed.
bool PostgresChangeRecorder::Undone(std::int64_t run) const {
  if (undoneAll_) return true;
  return std::any_of(undone_.begin(), undone_.end(),
                     [&](const auto& range) { return run > range.first && run <= range.second; });
}

void PostgresChangeRecorder::Finish(Database& db) {
  if (!db_) return;
  // Capture stops before Finish's own reads, so its SELECTs are never taken as a run's rows.
  Detach();
  try {
    // A capture error aborts the list; the message stays in error_.
    if (!error_.empty()) throw DatabaseError(error_);
    for (std::size_t id = 0; id < store_->TableCount(); ++id)
      if (store_->At(static_cast<int>(id)).refilled) store_->ForgetRowsAfter(static_cast<int>(id));
    for (const std::string& t : settings_.refilledTables) ReadRefilledRows(db, store_->TableId(t), false);
    // A cell whose last change a rollback undid holds what the database has now.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<Statement>> reads;
    Value now;
    store_->WriteList([&](std::int64_t run) { return Undone(run); },
                      [&](const ChangeCellLog::Cell& cell) {
                        auto& st = reads[{cell.table, cell.column}];
                        const auto table = static_cast<int>(cell.table);
                        if (!st)
                          st = db.Prepare("SELECT " +
                                          QuoteName(store_->ColumnName(table, static_cast<int>(cell.column))) +
                                          " FROM " + QuoteName(store_->At(table).name) + " WHERE " + RowKey() +
                                          " = $1");
                        st->Reset();
                        st->Bind(1, Value(cell.row));
                        // A row no longer there leaves null.
                        now = st->Step() ? st->Column(0) : Value();
                        return ToCell(now);
                      });
    // Counts are kept, and finished_ set, only when the whole list was written; any error leaves
    // finished_ false with the message in error_.
    counts_ = store_->Counts();
    finished_ = true;
  } catch (const std::exception& e) {
    error_ = e.what();
  }
}

}  // namespace quorvane::db
