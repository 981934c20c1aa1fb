#include "app/ui/MakeView.h"

#include "app/ui/NoneView.h"
#include "app/ui/PlainView.h"
#include "app/ui/TerminalView.h"

namespace quorvane::ui {

std::unique_ptr<ProgressView> MakeView(UiMode mode, bool stderrIsTerminal) {
  switch (mode) {
    case UiMode::Terminal: return std::make_unique<TerminalView>(stderr, true);
    case UiMode::Plain: return std::make_unique<PlainView>(stderr);
    case UiMode::None: return std::make_unique<NoneView>();
    case UiMode::Auto: break;
  }
  if (stderrIsTerminal) return std::make_unique<TerminalView>(stderr, true);
  return std::make_unique<NoneView>();
}

}  // namespace quorvane::ui
