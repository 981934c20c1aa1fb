// GroupedFigureScript: one statement that gives, for every customer code in a range,
// the value a per-customer figure script gives for that customer alone.
//
// A figure script of that shape declares the selection variable, sets it (the
// selection line), and runs one aggregate SELECT over one table (inside TRY or not)
// whose WHERE holds "<key column> = <variable>" among its top-level ANDs and uses the
// variable nowhere else, with every column of its select list inside an aggregate.
// The grouped statement is that SELECT with the equality replaced by
// "<key> >= first AND <key> <= last", the key added to the select list (as
// kCodeColumn) and to GROUP BY: each group's aggregates see exactly the rows the
// script sees for that code. It is derived from the script's own tree, so the two
// cannot drift apart. A customer with no rows has no group: the script's value for
// it is its aggregate over no rows (null).
//
// A division by zero, the error a figure script meets on an order's data, fails the
// script for its customer only: the grouped statement divides by null instead and
// counts such rows per group (kZeroDivisorsColumn), so that the caller runs those
// customers' own scripts. Without the TRY, any other failure of the grouped statement
// raises DatabaseError; it may be any one customer's, so the caller then runs the
// per-customer scripts instead.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class GroupedFigureScript {
 public:
  // The result column that carries each group's customer code.
  static constexpr const char* kCodeColumn = "SelCode";
  // The result column that counts each group's rows the script would divide by zero
  // in (an error of the script); the group's other values then mean nothing.
  static constexpr const char* kZeroDivisorsColumn = "ZeroDivisors";

  // From the lines of a per-customer script; the line at kSelectionLineIndex is
  // ignored (any customer's selection line will do). nullopt when the script is not
  // of the shape above.
  static std::optional<GroupedFigureScript> From(const std::vector<std::string>& lines);

  GroupedFigureScript(GroupedFigureScript&&) noexcept;
  GroupedFigureScript& operator=(GroupedFigureScript&&) noexcept;
  ~GroupedFigureScript();

  // The dialect text for the codes FIRST..LAST.
  std::string Text(std::int64_t first, std::int64_t last) const;
  // The table the script reads and its column compared with the customer code, as
  // written in the script.
  const std::string& Table() const { return table_; }
  const std::string& KeyColumn() const { return keyColumn_; }

 private:
  struct Tree;
  explicit GroupedFigureScript(std::unique_ptr<Tree> tree);
  std::unique_ptr<Tree> tree_;
  std::string table_, keyColumn_;
};

}  // namespace quorvane
