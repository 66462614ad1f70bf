/*
 * Reads the program's arguments and runs the commands for scripts, which read memory files or the
 * journal without a screen. ReadCommandLine decides between the terminal program, a text to print
 * and a script command; for the last it sets only a flag, and RunScriptCommand then takes the same
 * arguments and hands them to a ScriptRun. There the operands become cp850, Run picks the command
 * by its word and operand count, and each answer goes out as one line of tab-separated fields.
 * Names pass through FieldText on the way out, so that no byte in them can break a line or a
 * field. The int that comes back through these calls is the exit status: 0 found, 1 nothing found,
 * 2 error.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/history.h"
#include "platform/codeset.h"
#include "platform/failure.h"
#include "platform/files/drives.h"
#include "store/change_history.h"
#include "store/collection.h"
#include "store/journal/history_access.h"
#include "store/memo_tables.h"
#include "store/memory_file.h"
#include "store/name_match.h"

#ifndef VELMORANT_VERSION
#error "VELMORANT_VERSION (the project's version) is defined by the build"
#endif

namespace velmorant {

namespace {

// An argument as the error message quotes it: control bytes are written as \xHH, so that an
// argument cannot send the terminal a control sequence. So are the C1 controls (U+0080 to
// U+009F, CSI among them) in UTF-8 and every byte that is no part of a UTF-8 character, which
// a terminal of a single-byte codeset would take as a C1 control.
std::string Quoted(std::string_view argument) {
  std::string text;
  const auto escape = [&text](unsigned char byte) {
    // Room for the backslash, the x, two hex digits and the closing NUL; an unsigned byte never
    // needs a third digit.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    text += escaped;
  };
  // The loop has no step of its own: each branch must advance i by the bytes it has used, or the
  // loop would not end.
  for (std::size_t i = 0; i < argument.size();) {
    const auto byte = static_cast<unsigned char>(argument[i]);
    if (byte < 128) {
      if (byte < 32 || byte == 127) {
        escape(byte);
      } else {
        text += argument[i];
      }
      ++i;
      continue;
    }
    // The length of a UTF-8 character that begins here, 0 when none does.
    const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                              : 0;
    // The length test comes first and the loop below stops once whole is false, so a character cut
    // off at the end of the argument is never read past.
    bool whole = length > 0 && i + length <= argument.size();
    for (std::size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(argument[i + k]) & 0xC0) == 0x80;
    // U+0080 to U+009F are C2 80 to C2 9F: both bytes are escaped.
    const bool c1 = whole && byte == 0xC2 && static_cast<unsigned char>(argument[i + 1]) < 0xA0;
    // E2 82 AC is copied as it stands, while C2 9B falls through and comes out as \xc2\x9b.
    if (whole && !c1) {
      text += argument.substr(i, length);
      i += length;
      continue;
    }
    // A byte that begins no whole character is escaped alone and the scan resumes at the next one:
    // E2 41 gives \xe2 and then a plain A.
    const std::size_t bytes = c1 ? 2 : 1;
    for (std::size_t k = 0; k < bytes; ++k) escape(static_cast<unsigned char>(argument[i + k]));
    i += bytes;
  }
  return text;
}

}  // namespace

// The command forms here are repeated in CommandUsage, and the command words in IsScriptCommand; a
// change to one has to be made in the others as well.
std::string UsageText() {
  return "Usage: velmorant [-h | --help | -V | --version]\n"
         "       velmorant list FILE.tm\n"
         "       velmorant find TEXT [FOLDER]\n"
         "       velmorant same FILE.tm USER BANK SOUND [FOLDER]\n"
         "       velmorant dups [FOLDER]\n"
         "       velmorant diff A.tm B.tm\n"
         "       velmorant history\n"
         "\n"
         "Velmorant manages sound memory files (*.tm: 2 users x 16 banks x 8 sounds of\n"
         "713-byte records) on a full-screen terminal of at least 80 x 25 characters.\n"
         "Without arguments it runs on the terminal: start it in the directory that holds\n"
         "your memory files; it works in the current directory (and on the drives A: and\n"
         "B:, the removable media mounted under /media/USER or /run/media/USER).\n"
         "\n"
         "In the edit screen F1 lists every key; Ctrl-Z undoes the last change, Ctrl-Y\n"
         "redoes it. Changes are journalled in $XDG_STATE_HOME/velmorant/journal\n"
         "(~/.local/state/velmorant/journal when XDG_STATE_HOME is not set).\n"
         "\n"
         "Commands for scripts (they only read, need no terminal, print one answer a line\n"
         "with tab-separated fields, and end with 0 when something was found, 1 when\n"
         "nothing was, 2 on an error):\n"
         "  list FILE.tm   every bank and sound name: bank|sound, user, bank, sound, name\n"
         "  find TEXT      the sounds whose name holds TEXT (a-z equal to A-Z) in every\n"
         "                 *.tm file in FOLDER and below it; without FOLDER the current\n"
         "                 directory, then the drives A: and B:\n"
         "  same FILE.tm USER BANK SOUND\n"
         "                 the sounds with the same data as that one, searched as find\n"
         "  dups           groups of sounds with equal data, a blank line between groups\n"
         "  diff A.tm B.tm the sounds whose data is in only one of the files (only) and\n"
         "                 those that stand at other places in the other file (moved)\n"
         "  history        the journal's changes, newest first: time, function, undo\n"
         "                 (yes, no, or redo for one undone), then for each place: file,\n"
         "                 user, bank, sound (empty for a bank), name before, name after\n"
         "\n"
         "Environment: ESCDELAY is how many milliseconds the Escape key waits for the rest\n"
         "of a key sequence (default 25).\n"
         "\n"
         "  -h, --help     show this text and end\n"
         "  -V, --version  show the version and end\n"
         "\n"
         "See velmorant(1).\n";
}

// The macro must expand to a string literal, since the compiler joins it to its neighbours.
std::string VersionText() {
  return "velmorant " VELMORANT_VERSION "\n";
}

namespace {

// Both ReadCommandLine and RunScriptCommand ask this, so they agree on what a command is. A new
// command needs its word here, a branch in ScriptRun::Run and a line in CommandUsage, whose last
// return would otherwise give it the usage of diff.
bool IsScriptCommand(std::string_view word) {
  return word == "list" || word == "find" || word == "same" || word == "dups" || word == "diff" ||
         word == "history";
}

}  // namespace

// Only the first argument can be a command word, and what follows it is left unchecked for
// ScriptRun::Run. So "list --help" is a list command with --help as its file name, while "--help
// list" is refused because list is not a known option.
CommandLine ReadCommandLine(std::span<const char* const> arguments) {
  if (!arguments.empty() && IsScriptCommand(arguments.front())) {
    CommandLine line;
    line.run = false;
    line.script = true;
    return line;
  }
  // Every argument must be known; then the first of them decides.
  for (const char* argument : arguments) {
    const std::string_view a(argument);
    if (a != "--help" && a != "-h" && a != "--version" && a != "-V") {
      return {false, false, 2, "",
              "velmorant: unknown argument '" + Quoted(a) + "' (try --help)\n"};
    }
  }
  // No arguments give a CommandLine with its own defaults, the one result here that leaves the run
  // flag as the type sets it.
  if (arguments.empty()) return {};
  const std::string_view first(arguments.front());
  if (first == "--version" || first == "-V") return {false, false, 0, VersionText(), ""};
  return {false, false, 0, UsageText(), ""};
}

// Turns cp850 text into one field of output in the terminal's codeset. Control bytes become
// question marks, tab and newline among them, as these separate fields and answers: "Bell", a tab
// and "A" give "Bell?A". With an unknown codeset the bytes from 128 up are replaced too, so that
// plain ASCII remains.
std::string FieldText(Codeset& codeset, std::string_view cp850) {
  std::string safe(cp850);
  for (char& c : safe) {
    // Without the cast a signed char from 128 up would be negative and pass for a control byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || (byte >= 128 && !codeset.Known())) c = '?';
  }
  if (!codeset.Known()) return safe;
  if (std::optional<std::string> text = codeset.FromCp850(safe)) return *text;
  // The text as a whole could not be converted, so it is done character by character, and only
  // those that have no encoding turn into question marks.
  std::string text;
  for (const char c : safe) {
    const std::optional<std::string> encoded =
        codeset.Encode(Cp850TextCharacter(static_cast<std::uint8_t>(c)));
    text += encoded ? *encoded : std::string("?");
  }
  return text;
}

namespace {

// Names without the blanks that fill their 16 bytes.
std::string_view WithoutTrailingBlanks(std::string_view name) {
  // A name of blanks alone gives an empty view, and "Piano" with 11 blanks gives its 5 letters.
  // The view points into the caller's text, which must outlive it.
  const auto last = name.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

// Two digits for every bank from 1 to 16: 3 gives "03" and 16 gives "16".
std::string BankDigits(int bank) {
  return (bank < 10 ? "0" : "") + std::to_string(bank);
}

// One run of a command for scripts.
class ScriptRun {
 public:
  // Only references are kept, the journal's folder name included, so everything passed in must
  // outlive the object.
  ScriptRun(FileSystem& fs, const Drives& drives, Codeset& codeset, const ScriptStreams& streams,
            const std::string& journalDirectory)
      : fs_(fs),
        drives_(drives),
        codeset_(codeset),
        streams_(streams),
        journalDirectory_(journalDirectory) {}

  // Needs at least the command word, as front() is taken unchecked; RunScriptCommand sees to that.
  // A known command with the wrong number of operands matches no branch and ends at the usage
  // message with status 2.
  int Run(std::span<const char* const> arguments) {
    const std::string_view command = arguments.front();
    std::vector<std::string> operands;
    for (const char* a : arguments.subspan(1)) {
      bool exact = true;
      // With an unknown codeset the operand's bytes are taken unchanged and exact stays true, so
      // the refusal below concerns converted operands only.
      operands.push_back(codeset_.Known() ? codeset_.ToCp850(a, '?', &exact) : std::string(a));
      if (!exact) {
        // The argument is quoted as it was given, in the codeset, its control bytes escaped.
        streams_.err("velmorant: '" + Quoted(a) +
                     "' has a character that no memory file can hold\n");
        return 2;
      }
    }
    const std::size_t n = operands.size();
    // An empty FOLDER would name no folder at all.
    const std::size_t folderAt = command == "find" ? 1 : command == "same" ? 4 : 0;
    // The commands are named again because folderAt is also 0 for list, diff and history, where
    // operand 0 is no folder. In "same" four operands come before the folder, hence index 4.
    if ((command == "find" || command == "same" || command == "dups") && folderAt < n &&
        operands[folderAt].empty())
      return Error("an empty argument names no folder");
    try {
      if (command == "list" && n == 1) return List(operands[0]);
      if (command == "find" && (n == 1 || n == 2)) return Find(operands[0], Scope(operands, 1));
      if (command == "same" && (n == 4 || n == 5)) return Same(operands, Scope(operands, 4));
      if (command == "dups" && n <= 1) return Dups(Scope(operands, 0));
      if (command == "diff" && n == 2) return Diff(operands[0], operands[1]);
      if (command == "history" && n == 0) return History();
    } catch (const Failure& failure) {
      // Catches what the scans throw as a Failure; a NamedFailure is a separate type and has to be
      // caught earlier, by Guarded.
      return Error(FailureText(failure.Code()));
    }
    return Error(std::string("usage: ") + CommandUsage(command) + " (try --help)");
  }

 private:
  static const char* CommandUsage(std::string_view command) {
    if (command == "list") return "velmorant list FILE.tm";
    if (command == "find") return "velmorant find TEXT [FOLDER]";
    if (command == "same") return "velmorant same FILE.tm USER BANK SOUND [FOLDER]";
    if (command == "dups") return "velmorant dups [FOLDER]";
    if (command == "history") return "velmorant history";
    return "velmorant diff A.tm B.tm";
  }

  // The folder operand at `at`, or the current directory and then the drives.
  static CollectionScope Scope(const std::vector<std::string>& operands, std::size_t at) {
    if (at < operands.size()) return {operands[at], false};
    return {".", true};
  }

  std::string FailureText(int failureCode) const {
    return std::string(FailureMessage(failureCode)) + " (" + std::to_string(failureCode) + ")";
  }

  // A message of cp850 text on standard error; exit status 2.
  int Error(const std::string& message) {
    // The newline is added after FieldText, which would turn it into a question mark.
    streams_.err("velmorant: " + FieldText(codeset_, message) + "\n");
    return 2;
  }

  void Line(std::string line) {
    line += '\n';
    streams_.out(line);
  }
  std::string Field(std::string_view cp850) { return FieldText(codeset_, cp850); }
  std::string Place(int user, int bank, int sound) {
    // User 1, bank 3, sound 5 give the three fields 1, 03 and 5.
    return std::to_string(user) + "\t" + BankDigits(bank) + "\t" + std::to_string(sound);
  }
  std::string SoundLine(const std::string& file, int soundIndex, std::string_view name) {
    // The memo number 0 is a filler: only user, bank and sound of the result are used.
    const Position at = SoundAt(0, soundIndex);
    return Field(file) + "\t" + Place(at.user, at.bank, at.sound) + "\t" +
           Field(WithoutTrailingBlanks(name));
  }

  // Reads a file named by an operand and, when status is given, fills in its status too. A failure
  // is thrown again together with the name as the user gave it, not the resolved path, so each
  // caller must run inside Guarded.
  void ReadWhole(const std::string& name, MemoryImage& image, FileStatus* status = nullptr) {
    try {
      ReadMemoryImage(fs_, drives_.Resolve(name), image, status);
    } catch (const Failure& failure) {
      throw NamedFailure{name, failure.Code()};
    }
  }
  struct NamedFailure {
    std::string name;
    int failureCode;
  };

  // The end of a scan: what could not be read, and the exit status.
  int Finish(const ScanResult& scan, bool found) {
    // The callers have printed their answers by now, so an unreadable place does not hold back
    // what was found elsewhere. It does decide the status: 2, even when found is true.
    for (const UnreadablePlace& place : scan.unreadable)
      Error("cannot read " + place.name + ": " + FailureText(place.failureCode));
    if (!scan.unreadable.empty()) {
      const std::size_t n = scan.unreadable.size();
      Error(std::to_string(n) + (n == 1 ? " file or folder" : " files or folders") +
            " could not be read");
      return 2;
    }
    return found ? 0 : 1;
  }

  // Turns the NamedFailure of ReadWhole into a message with the file's name and status 2; other
  // exceptions go on to Run.
  int Guarded(const std::function<int()>& body) {
    try {
      return body();
    } catch (const NamedFailure& f) {
      return Error("cannot read " + f.name + ": " + FailureText(f.failureCode));
    }
  }

  int List(const std::string& name) {
    return Guarded([&] {
      MemoryImage image;
      ReadWhole(name, image);
      for (int user = 1; user <= kUsers; ++user) {
        for (int bank = 1; bank <= kBanksPerUser; ++bank) {
          // The sound field of a bank line is left empty, so that the name is the fifth field in
          // bank and sound lines alike.
          Line("bank\t" + std::to_string(user) + "\t" + BankDigits(bank) + "\t\t" +
               Field(WithoutTrailingBlanks(image.BankName(user, bank))));
          for (int sound = 1; sound <= kSoundsPerBank; ++sound) {
            const std::string soundName =
                SoundNameAsLoaded(image.Record(SoundIndex(user, bank, sound)).first<kNameLength>());
            Line("sound\t" + Place(user, bank, sound) + "\t" +
                 Field(WithoutTrailingBlanks(soundName)));
          }
        }
      }
      // Every bank and sound has a line, blank names included, so a file that could be read always
      // counts as found.
      return 0;
    });
  }

  // The first field of an answer, the file's name and a tab, converted once per file.
  class FileField {
   public:
    // Keeps a reference to the scan, which must live as long as this object.
    FileField(ScriptRun& run, const ScanResult& scan) : run_(run), scan_(scan) {}
    const std::string& operator()(int file) {
      // file_ starts at -1, which is no file's index, so the first call always converts. Only the
      // last name is kept: a run of answers from one file converts it once, and a return to an
      // earlier file converts it again.
      if (file != file_) {
        file_ = file;
        text_ = run_.Field(scan_.files[static_cast<std::size_t>(file)].name) + "\t";
      }
      return text_;
    }

   private:
    ScriptRun& run_;
    const ScanResult& scan_;
    int file_ = -1;
    std::string text_;
  };

  int Answers(const CollectionAnswers& answers) {
    FileField file(*this, answers.scan);
    for (const CollectionSound& s : answers.sounds)
      Line(file(s.file) + Place(s.user, s.bank, s.sound) + "\t" +
           Field(WithoutTrailingBlanks(s.name)));
    return Finish(answers.scan, !answers.sounds.empty());
  }

  int Find(const std::string& text, const CollectionScope& scope) {
    // Refused before any folder is read.
    if (TrimmedSearchText(text).empty()) return Error("the search text is blank");
    return Answers(FindByName(fs_, drives_, scope, text));
  }

  // A number operand of one or two digits within 1 to `last`; 0 otherwise.
  static int Number(const std::string& text, int last) {
    // Two digits at most keep the value below 100, so it cannot overflow. "08" gives 8; "17" with
    // a last of 16 gives 0, and so does "0" itself, which is why 0 can stand for no number.
    if (text.empty() || text.size() > 2) return 0;
    int value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + (c - '0');
    }
    return value <= last ? value : 0;
  }

  int Same(const std::vector<std::string>& operands, const CollectionScope& scope) {
    const int user = Number(operands[1], kUsers);
    const int bank = Number(operands[2], kBanksPerUser);
    const int sound = Number(operands[3], kSoundsPerBank);
    if (user == 0 || bank == 0 || sound == 0)
      return Error("no such sound: user 1-2, bank 1-16, sound 1-8");
    return Guarded([&] {
      MemoryImage image;
      FileStatus status;
      // The status is asked for because the file's identity goes to FindByData along with the
      // sound's index.
      ReadWhole(operands[0], image, &status);
      const int index = SoundIndex(user, bank, sound);
      std::array<std::uint8_t, kSoundDataLength> data{};
      const auto wanted = image.SoundData(index);
      // The copy is bounded by its source alone: SoundData must not give more than
      // kSoundDataLength bytes.
      std::copy(wanted.begin(), wanted.end(), data.begin());
      return Answers(FindByData(fs_, drives_, scope, data, SoundOrigin{status.identity, index}));
    });
  }

  // Needs no Guarded, since it does not call ReadWhole: unreadable files arrive in the scan and
  // are reported by Finish.
  int Dups(const CollectionScope& scope) {
    const DuplicateGroups groups = FindDuplicates(fs_, drives_, scope);
    FileField file(*this, groups.scan);
    for (std::size_t g = 0; g < groups.GroupCount(); ++g) {
      // The blank line goes before every group but the first, so none follows the last.
      if (g > 0) Line("");
      for (const SoundPlace& place : groups.Group(g)) {
        const Position at = SoundAt(0, place.soundIndex);
        Line(file(place.file) + Place(at.user, at.bank, at.sound));
      }
    }
    return Finish(groups.scan, groups.GroupCount() > 0);
  }

  // Indexes the sounds of both files by their data, then goes through A for sounds that are
  // missing from B or stand elsewhere in it, and through B for those missing from A. Names play no
  // part in the comparison.
  int Diff(const std::string& nameA, const std::string& nameB) {
    return Guarded([&] {
      MemoryImage a;
      MemoryImage b;
      ReadWhole(nameA, a);
      ReadWhole(nameB, b);
      using Places = std::unordered_map<std::string_view, std::vector<int>>;
      // The keys are views into the images, not copies, so a and b must stay unchanged while the
      // maps are in use.
      const auto key = [](const MemoryImage& image, int index) {
        const auto data = image.SoundData(index);
        return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
      };
      Places inA;
      Places inB;
      // Places are added in rising order, so front() below is the lowest index that holds the
      // data.
      for (int i = 1; i <= kSoundsPerMemo; ++i) {
        inA[key(a, i)].push_back(i);
        inB[key(b, i)].push_back(i);
      }
      const auto name = [](const MemoryImage& image, int index) {
        return SoundNameAsLoaded(image.Record(index).first<kNameLength>());
      };
      bool found = false;
      for (int i = 1; i <= kSoundsPerMemo; ++i) {
        const std::string_view data = key(a, i);
        const auto there = inB.find(data);
        if (there == inB.end()) {
          Line("only\t" + SoundLine(nameA, i, name(a, i)));
          found = true;
          continue;
        }
        // Equal data at the same place gives no line, whatever other copies B has.
        if (key(b, i) == data) continue;
        // Paired with a place of B that holds this data where A does not, when there is one.
        int target = there->second.front();
        // Say A holds the data at 1 and 2, and B at 2 and 5. For sound 1 the place 2 is passed
        // over, as A has the data there too, and 5 is reported. If A holds it at all of B's
        // places, the first of them stays.
        for (const int q : there->second) {
          if (key(a, q) != data) {
            target = q;
            break;
          }
        }
        Line("moved\t" + SoundLine(nameA, i, name(a, i)) + "\t" +
             SoundLine(nameB, target, name(b, target)));
        found = true;
      }
      for (int i = 1; i <= kSoundsPerMemo; ++i) {
        // Data that A holds at any place is passed over, so this loop prints "only" lines and no
        // "moved" ones.
        if (inA.contains(key(b, i))) continue;
        Line("only\t" + SoundLine(nameB, i, name(b, i)));
        found = true;
      }
      // 0 means that differences were found and 1 that there were none, the reverse of the usual
      // diff command.
      return found ? 0 : 1;
    });
  }

  // One line a change: time, function, whether it can be undone, then file, user, bank, sound
  // (empty for a bank), name before and name after of each of its places.
  int History() {
    // Checked first, because an empty folder name would leave the journal without a usable path.
    if (journalDirectory_.empty()) return Error("no folder for the journal");
    Journal journal;
    journal.directory = journalDirectory_;
    std::string reason;
    if (!ReadHistoryOnly(fs_, journal, reason))
      return Error("cannot read the journal " + journal.FilePath() + ": " + reason);
    const std::vector<HistoryChange> changes = ListHistory(fs_, journal);
    for (const HistoryChange& c : changes) {
      std::string line = TimeText(c.time) + "\t" + std::string(FunctionName(c.function)) + "\t" +
                         std::string(UndoStateText(c.state));
      for (const HistoryPlace& place : c.places) {
        line += "\t" + Field(c.files.at(static_cast<std::size_t>(place.file)).path) + "\t";
        // Each place takes exactly six fields, so after the three of the change the first place
        // starts at field 4 and the second at field 10. User 0 marks a place with no position, and
        // its two tabs keep user, bank and sound as empty fields.
        if (place.user != 0)
          line += std::to_string(place.user) + "\t" + BankDigits(place.bank) + "\t" +
                  (place.sound != 0 ? std::to_string(place.sound) : "");
        else
          line += "\t\t";
        line += "\t" + Field(WithoutTrailingBlanks(place.before)) + "\t" +
                Field(WithoutTrailingBlanks(place.after));
      }
      Line(std::move(line));
    }
    return changes.empty() ? 1 : 0;
  }

  FileSystem& fs_;
  const Drives& drives_;
  Codeset& codeset_;
  const ScriptStreams& streams_;
  const std::string& journalDirectory_;
};

}  // namespace

// Runs one script command and returns the program's exit status. The command word is tested again
// here, so that Run can rely on a first argument it knows. The ScriptRun is a temporary that lasts
// for this one call, so its references stay valid.
int RunScriptCommand(FileSystem& fs, const Drives& drives, Codeset& codeset,
                     std::span<const char* const> arguments, const ScriptStreams& streams,
                     const std::string& journalDirectory) {
  if (arguments.empty() || !IsScriptCommand(arguments.front())) {
    streams.err("velmorant: no command (try --help)\n");
    return 2;
  }
  return ScriptRun(fs, drives, codeset, streams, journalDirectory).Run(arguments);
}

}  // namespace velmorant
