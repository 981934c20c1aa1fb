// Query: a query component, a carrier of statement scripts in the dialect.
//
// SQL is held as lines, as a component keeps it: replace it whole (SetText), Clear()
// and Add() lines, or replace line i (from 0). Changing the text closes the query.
// ExecSQL() runs the whole text as one script (statements in order, TRY blocks
// honoured, no transaction around it) and keeps no result. Open() runs it the same
// way and keeps the result of its last SELECT, positioned on its first row; a script
// with no SELECT result makes Open() fail. Close() releases the result.
//
// Result fields: a query may declare persistent result fields (DeclareField) with a
// kind; Open() binds them by name to the result's columns and fails when a declared
// field's column is missing or of an incompatible kind: a Float or Money declared
// field binds to a float or money result, a field declared Money-only (strictMoney)
// binds only to a money result. Undeclared columns are available through FieldByName
// with the kind the engine gives them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Field.h"

namespace quorvane::db {

class Connection;

class Query {
 public:
  Query(Connection& connection, std::string component);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  const std::string& Component() const { return component_; }

  // The text, as lines.
  void SetText(std::string_view text);  // split at line breaks
  void Clear();
  void Add(std::string_view line);
  void SetLine(size_t index, std::string_view line);  // throws when index is out of range
  const std::vector<std::string>& Lines() const;
  std::string Text() const;  // lines joined by "\n"

  // Translating the text once and keeping it ready; changing the text unprepares.
  void Prepare();
  bool Prepared() const;

  void ExecSQL();
  void Open();
  // The messages of the statements that failed inside TRY blocks in the last ExecSQL
  // or Open, in order.
  const std::vector<std::string>& TryErrors() const;
  // Of those, the ones where a figure could not be computed (ScriptOutcome).
  const std::vector<std::string>& UncomputedFigures() const;
  void Close();
  bool Active() const;
  void SetActive(bool on);

  bool Eof() const;
  void First();
  void Next();
  Field& FieldByName(std::string_view name);

  // A persistent result field (see the header comment).
  void DeclareField(std::string name, ColumnKind kind, bool strictMoney = false);
  // Declares every persistent result field OTHER declares, as it declares them.
  void DeclareFieldsLike(const Query& other);

 private:
  struct Impl;
  std::string component_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::db
