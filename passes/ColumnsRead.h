// ColumnsRead: the stored columns of a number, date, time or logical kind that the
// passes and their scripts read, by table (names as in the schema).
//
// The value check (db/ValueCheck.h) reads these columns only: a value of another kind
// in a column the run never reads changes no figure. The list is kept by hand beside
// the passes; a test runs the whole run at every site profile and fails when the run
// reads a column of such a kind that the list lacks. A column a pass starts to read
// belongs here.
#pragma once

#include "db/ValueCheck.h"

namespace quorvane {

const db::CheckedColumns& ColumnsTheRunReads();

}  // namespace quorvane
