// The need script's raw-material line; see NeedScriptLine.h.
#include "passes/raw/NeedScriptLine.h"

#include "db/SqlQuote.h"

namespace quorvane {

std::string NeedScriptRawLine(std::string_view description) {
  return "Rsub = " + db::QuoteText(description) + ";";
}

}  // namespace quorvane
