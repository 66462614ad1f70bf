#include "editor/history.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "editor/undo.h"
#include "platform/devices/local_time.h"
#include "store/program.h"

namespace velmorant {

namespace {

// The columns of a line: function (6), place (18), name before (16), after (16), when (11),
// undo (4), a blank between each two.
constexpr std::size_t kFunctionWidth = 6;
constexpr std::size_t kPlaceWidth = 18;
constexpr std::size_t kNameWidth = 16;
constexpr std::size_t kWhenWidth = 11;
constexpr std::string_view kColumnTitles =
    "Change Place              Before           After            When        Undo";

std::string Fitted(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

// The function as the narrow column names it: the first word of its name ("Insert", "Name");
// the place shows whether a name was of a bank or of a sound.
std::string_view ShortFunction(JournalFunction f) {
  const std::string_view name = FunctionName(f);
  return name.substr(0, name.find(' '));
}

// A place that does not fit keeps its end (the numbers and the end of the file's name).
std::string PlaceField(const std::string& place) {
  if (place.size() <= kPlaceWidth) return Fitted(place, kPlaceWidth);
  return ".." + place.substr(place.size() - (kPlaceWidth - 2));
}

std::string PlaceLine(const HistoryChange& c, const HistoryPlace& place, bool first) {
  std::string text = Fitted(first ? ShortFunction(c.function) : "", kFunctionWidth) + ' ';
  text += PlaceField(HistoryPlaceText(c, place)) + ' ';
  text += Fitted(place.before, kNameWidth) + ' ';
  text += Fitted(place.after, kNameWidth) + ' ';
  if (first)
    text += Fitted(ShortTimeText(c.time), kWhenWidth) + ' ' + std::string(UndoStateText(c.state));
  return text;
}

std::string Count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string ShortTimeText(long long seconds) {
  if (seconds == 0) return {};
  const LocalTime t = LocalTimeOf(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", t.month, t.day, t.hour, t.minute);
  return text;
}

std::string TimeText(long long seconds) {
  if (seconds == 0) return {};
  const LocalTime t = LocalTimeOf(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::string_view UndoStateText(UndoState state) {
  switch (state) {
    case UndoState::kUndoable:
      return "yes";
    case UndoState::kUndone:
      return "redo";
    case UndoState::kTouchedLater:
    case UndoState::kFileChanged:
    case UndoState::kUnreadable:
      break;
  }
  return "no";
}

ListView HistoryView(const std::vector<HistoryChange>& changes) {
  ListView view;
  view.title = "History";
  view.enterHelp = "ENTER=Undo";
  view.columnTitles = std::string(kColumnTitles);
  std::size_t undoable = 0;
  std::size_t undone = 0;
  for (std::size_t k = 0; k < changes.size(); ++k) {
    const HistoryChange& c = changes[k];
    if (c.state == UndoState::kUndoable) ++undoable;
    if (c.state == UndoState::kUndone) ++undone;
    // A change whose bytes the journal no longer holds shows its file alone.
    const std::vector<HistoryPlace> places =
        c.places.empty() ? std::vector<HistoryPlace>{HistoryPlace{}} : c.places;
    for (std::size_t i = 0; i < places.size(); ++i) {
      ListLine line;
      line.text = PlaceLine(c, places[i], i == 0);
      line.tag = k;
      view.lines.push_back(std::move(line));
    }
  }
  view.heading = Count(changes.size(), "change", "changes") +
                 ", newest first: " + std::to_string(undoable) + " can be undone, " +
                 std::to_string(undone) + " undone";
  return view;
}

void ShowHistory(Program& p) {
  std::vector<HistoryChange> changes = ListHistory(p.files, p.state.journal);
  ListView view = HistoryView(changes);
  RunListScreen(p, view, [&](ListView& v, std::size_t line) {
    UndoChangeAt(p, changes[v.lines[line].tag].index);
    // What the undo says stands on the list's message line, not on the edit screen's later.
    v.message = std::exchange(p.state.notice, std::string());
    changes = ListHistory(p.files, p.state.journal);
    ListView again = HistoryView(changes);
    v.heading = std::move(again.heading);
    v.lines = std::move(again.lines);
    return AfterChoice::kStay;
  });
}

}  // namespace velmorant
