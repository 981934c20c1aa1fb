// CustomerFigureAhead: a per-customer figure of the customer loop's next customers,
// read in one grouped statement and served while it holds.
//
// Find(lines, code, next) answers with the value the per-customer script LINES would
// give for customer CODE (its result field read as currency; a customer without rows
// reads 0, as the script's null does) when the backend waits for every statement (a
// server; an embedded database keeps its per-customer path) and kept reads can hold.
// It serves from the last grouped read (GroupedFigureScript) when that read covers
// CODE and the connection's ReadStamp of the script's table is the one it was read
// under: the same snapshot, nothing written to the table since. Otherwise it reads
// the codes from CODE up to the last of NEXT (the walk's next customers, as many as
// the snapshot group can still take, at most kMostCustomersAhead) in one statement,
// under a guarded unit of its own.
//
// It answers nullopt where the caller must run the per-customer script: another
// backend, a script not of the grouped shape, a key column that is not an integer,
// a customer whose script divides by zero (it fails there, alone), or a grouped read
// that failed. A failure may be any one customer's, so the codes
// that read covered go customer by customer, each with its own outcome. A conflict
// with another session, or a failure after which the database may have undone work,
// is thrown for the customer's unit as the per-customer script's would be.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "db/Currency.h"
#include "db/Query.h"
#include "db/Value.h"
#include "passes/customers/GroupedFigureScript.h"

namespace quorvane {

class CustomerFigureAhead {
 public:
  // The most customers after the one asked for that one grouped read covers. Each read
  // names its range of codes in its text, planned anew by the server; reads of up to
  // 256 customers made the pass at 200,000 orders 2.5 times as long as reads of 64.
  static constexpr std::size_t kMostCustomersAhead = 64;

  // COMPONENT names the grouped query in messages; VALUE_FIELD is the script's result
  // field that holds the figure.
  CustomerFigureAhead(db::Connection& connection, std::string component, std::string valueField);
  ~CustomerFigureAhead();
  CustomerFigureAhead(const CustomerFigureAhead&) = delete;
  CustomerFigureAhead& operator=(const CustomerFigureAhead&) = delete;

  // Declares the grouped query's result fields as SOURCE (the per-customer query)
  // declares them, so that the figure binds and reads the same.
  void DeclareFieldsLike(const db::Query& source);
  // A new walk of the customers begins: codes a failed read left to the per-customer
  // script are forgotten.
  void StartWalk();

  // NEXT() is asked only when a read is made.
  using NextCodes = std::function<std::vector<db::Value>()>;
  std::optional<db::Currency> Find(const std::vector<std::string>& lines, std::int64_t code, const NextCodes& next);

  // Grouped reads made so far, and those that failed.
  int Reads() const { return reads_; }
  int FailedReads() const { return failedReads_; }

 private:
  struct Kept {
    db::Connection::ReadStamp stamp;
    std::int64_t first = 0, last = 0;  // codes covered
    std::map<std::int64_t, db::Currency> values;
    std::set<std::int64_t> ownScript;  // codes whose script divides by zero
  };

  bool Prepare(const std::vector<std::string>& lines);
  bool Holds(std::int64_t code);
  void Read(std::int64_t code, const std::vector<db::Value>& next);

  db::Connection& connection_;
  db::Query query_;
  std::string valueField_;
  // The script the grouped statement was derived from (its selection line blanked),
  // and what was derived: nullopt when it cannot be grouped.
  std::optional<std::vector<std::string>> derivedFrom_;
  std::optional<GroupedFigureScript> grouped_;
  std::string storedTable_;  // the table the script reads, as stored
  std::optional<Kept> kept_;
  std::optional<std::pair<std::int64_t, std::int64_t>> perCustomer_;  // codes a failed read covered
  int reads_ = 0;
  int failedReads_ = 0;
};

}  // namespace quorvane
