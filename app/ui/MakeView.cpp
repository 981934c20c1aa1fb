/*
 * Turns the --ui mode into a ProgressView. ChooseView settles the mode from the mode asked for,
 * whether stderr is a terminal and whether a display answered. MakeView then builds the matching
 * view, probing for a display only when the window is possible, and releasing the probe's X
 * connection on every path.
 */
#include "app/ui/MakeView.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/ui/DisplayProbe.h"
#include "app/ui/NoneView.h"
#include "app/ui/PlainView.h"
#include "app/ui/TerminalView.h"
#include "app/ui/WindowView.h"

namespace quorvane::ui {

UiMode ChooseView(UiMode mode, bool stderrIsTerminal, bool displayAvailable) {
  switch (mode) {
    case UiMode::Terminal:
    case UiMode::Plain:
    // Explicit modes other than Window are kept as asked, even Terminal when stderr is not a
    // terminal.
    case UiMode::None: return mode;
    case UiMode::Window: return displayAvailable ? UiMode::Window : UiMode::None;
    case UiMode::Auto: break;
  }
  // Under auto, a terminal beats a display: a run from a terminal inside a desktop session gets
  // the terminal bar.
  if (stderrIsTerminal) return UiMode::Terminal;
  return displayAvailable ? UiMode::Window : UiMode::None;
}

std::unique_ptr<ProgressView> MakeView(UiMode mode, bool stderrIsTerminal, StopRequest* stop, bool bell) {
  // Only a mode that may become the window looks for a display.
  const bool mayShowWindow = mode == UiMode::Window || (mode == UiMode::Auto && !stderrIsTerminal);
  const UiMode chosen = ChooseView(mode, stderrIsTerminal, mayShowWindow && DisplayAvailable());
  if (mode == UiMode::Window && chosen != UiMode::Window)
    std::fputs("quorvane: --ui window: no display available; the run shows no progress\n", stderr);
  if (chosen != UiMode::Window) ReleaseDisplayProbe();
  switch (chosen) {
    case UiMode::Terminal: {
      const char* term = std::getenv("TERM");
      const bool dumb = term != nullptr && std::string_view(term) == "dumb";
      const bool colour = std::getenv("NO_COLOR") == nullptr;
      return std::make_unique<TerminalView>(stderr, colour, TerminalView::Clock{}, bell, dumb);
    }
    case UiMode::Plain: return std::make_unique<PlainView>(stderr);
    case UiMode::Window: {
      auto view = std::make_unique<WindowView>(stop);
      ReleaseDisplayProbe();  // the toolkit holds its own connection now
      return view;
    }
    case UiMode::None:
    // Auto cannot come back from ChooseView; it is listed so that the switch names every value,
    // and it falls through to NoneView.
    case UiMode::Auto: break;
  }
  return std::make_unique<NoneView>();
}

}  // namespace quorvane::ui
