#include "app/message_base_conversion.h"

#include "db/file_services.h"
#include "db/file_sets.h"
#include "platform/base/string_ops.h"
#include "platform/console/stop_signals.h"
#include "text/text_repair.h"

namespace dorva::app {

namespace {

// The live count of messages done, drawn behind the open progress line. It lives in the
// screen's cells only, so plain output never shows it, and it is blanked before "ok.".
class Progress {
 public:
  Progress(ui::Screen& screen, std::uint32_t total)
      : screen_(screen), column_(screen.cursor_column()), row_(screen.cursor_row()),
        total_(total) {}
  void Step() {
    if (++done_ % 64 != 0 && done_ != total_) return;
    Show(std::to_string(done_) + "/" + std::to_string(total_));
  }
  ~Progress() { Show(""); }

 private:
  void Show(std::string text) {
    const std::size_t width = std::max(text.size(), shown_);
    shown_ = text.size();
    text.resize(width, ' ');
    screen_.PutString(column_, row_, text);
    screen_.Show();
  }
  ui::Screen& screen_;
  int column_;
  int row_;
  std::uint32_t total_;
  std::uint32_t done_ = 0;
  std::size_t shown_ = 0;
};

std::uint32_t RecordCount(db::Engine& engine) {
  auto area = engine.areas().Current();
  return area.ok() ? (*area)->table().record_count() : 0;
}

void ConvertBase(Conversion& conversion, const std::string& base_name) {
  db::Engine& engine = conversion.engine;
  ui::Screen& screen = conversion.console.screen;
  const std::string& directory = conversion.base_directory();
  screen.Write("Converting \"" + base_name + ".DBF\" ... ");
  // The old index is built afresh over the old records before they are read.
  (void)db::DeleteFile(conversion.files, db::TablePath(directory, base_name, ".cdx"));
  conversion.tables.OpenMessageBase(base_name, "WORK");
  db::DeleteSet(conversion.files, directory, kTemporaryName);
  conversion.tables.OpenMessageBase(kTemporaryName, "NEW");
  const int new_area = engine.CurrentArea();

  EngineMemoPort port(engine);
  engine.Select("WORK");
  {
    Progress progress(screen, RecordCount(engine));
    for (engine.GoTop(); !engine.Eof(); engine.Skip(1)) {
      console::StopIfSignalled();
      const CarriedMemo text = ReadCarriedMemo(conversion, port, "TEXT");
      if (text.kind == CarriedMemo::Kind::kText) {
        RemoveSoftBreaks(conversion.text.text());
        RewriteBraceMarks(conversion.text.text());
        // The repaired text stays in the buffer for the copy: the old base is never written,
        // so until the swap it is exactly the user's original.
      }
      CopyMessageRecord(conversion, port, new_area, base_name, text);
      progress.Step();
    }
  }
  engine.Select("WORK");
  engine.CloseTable(false);
  engine.Select("NEW");
  engine.CloseTable(true);
  SwapInNewTable(conversion, base_name);
  screen.WriteLine("ok.");
}

}  // namespace

bool IsPlainBaseName(std::string_view name) {
  const std::string upper = UpperCase(name);
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && name != "." &&
         name != ".." && upper != kTemporaryName && upper != kBackupName &&
         upper != kAreasTableName;
}

void CopyMessageRecord(Conversion& conversion, EngineMemoPort& port, int new_area,
                       const std::string& base_name, const CarriedMemo& text) {
  db::Engine& engine = conversion.engine;
  const int source = engine.CurrentArea();
  const std::string where = base_name + ".DBF record " + std::to_string(engine.RecordNumber());
  engine.SelectArea(new_area);
  engine.BlankRecord();
  engine.AppendRecord();
  for (std::string_view field : {"FROM", "ADDR", "DATE"}) CopyField(engine, source, new_area, field);
  engine.SelectArea(source);
  engine.FieldGet("APDATE");  // not carried over, but an old base must have it
  engine.SelectArea(new_area);
  engine.FieldPut("APDATE", db::Engine::DateToText(engine.Today()));
  CopyField(engine, source, new_area, "SUBJ");
  CopyField(engine, source, new_area, "PROJECT", FieldPresence::kOptional);
  CopyField(engine, source, new_area, "NEW");

  // The text buffer still holds this message's text, repaired.
  StoreCarriedMemo(conversion, port, "TEXT", text, where);

  engine.SelectArea(source);
  conversion.text.text().length = 0;
  CarriedMemo attachment;
  const bool has_attachment = engine.FieldExists("ATTACHME");
  if (has_attachment) attachment = ReadCarriedMemo(conversion, port, "ATTACHME");
  engine.SelectArea(new_area);
  if (has_attachment && engine.FieldExists("ATTACHME")) {
    StoreCarriedMemo(conversion, port, "ATTACHME", attachment, where);
  }
  engine.WriteRecord();
  engine.SelectArea(source);
  engine.GoTo(engine.RecordNumber());
}

void ConvertMessageBases(Conversion& conversion) {
  db::Engine& engine = conversion.engine;
  engine.GoTop();
  while (!engine.Eof()) {
    const std::string base_name = Cut(Trim(engine.FieldGet("FILENAME")), kMaxName);
    if (!base_name.empty() && !IsPlainBaseName(base_name)) {
      conversion.warnings.Add("Warning: area record " + std::to_string(engine.RecordNumber()) +
                              " names \"" + base_name + "\", which is not a message base name; skipped");
    } else if (!base_name.empty() &&
               db::FileExists(conversion.files,
                              db::TablePath(conversion.base_directory(), base_name, ".dbf"))) {
      ConvertBase(conversion, base_name);
    }
    conversion.warnings.WritePending(conversion.console.screen);
    engine.Select("AREAS");
    engine.Skip(1);
  }
}

}  // namespace dorva::app
